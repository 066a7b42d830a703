// Preloaded into the network's Node process (node --require loopback-guard.cjs ...) so that
// nothing it does leaves this machine, whatever the servers were configured to do:
// 1. every TCP listen() binds 127.0.0.1 (servers call listen(port), which means all interfaces);
// 2. every outgoing TCP connect to a host that is not loopback fails before any DNS lookup,
//    and is logged to $DEVNET_EGRESS_LOG so a test run can show what was attempted;
// 3. DNS servers point at 127.0.0.1, so resolveTxt() and friends never leave the machine.
'use strict'
const net = require('node:net')
const fs = require('node:fs')
const dns = require('node:dns')

const LOG = process.env.DEVNET_EGRESS_LOG || '/dev/null'
const log = (msg) => {
  try { fs.appendFileSync(LOG, `${new Date().toISOString()} pid=${process.pid} ${msg}\n`) } catch {}
}

const isLoopback = (h) => {
  if (h === undefined || h === null || h === '') return true // node default for connect = localhost
  h = String(h).toLowerCase().replace(/^\[|\]$/g, '')
  return h === 'localhost' || h.endsWith('.localhost') || h === '::1' ||
    /^127\.\d+\.\d+\.\d+$/.test(h) || h === '::ffff:127.0.0.1'
}

// --- listen ---------------------------------------------------------------
const origListen = net.Server.prototype.listen
net.Server.prototype.listen = function (...args) {
  const a0 = args[0]
  if (typeof a0 === 'number' || (typeof a0 === 'string' && /^\d+$/.test(a0))) {
    if (typeof args[1] === 'string') {
      if (!isLoopback(args[1])) args[1] = '127.0.0.1'
    } else {
      args.splice(1, 0, '127.0.0.1')
    }
  } else if (a0 && typeof a0 === 'object' && !(a0 instanceof net.Server) &&
             a0.path === undefined && a0.fd === undefined && a0.handle === undefined && a0._handle === undefined) {
    if (!isLoopback(a0.host)) args[0] = { ...a0, host: '127.0.0.1' }
  } else if (a0 === undefined || typeof a0 === 'function') {
    // listen() / listen(cb): random port on all interfaces -> random port on loopback
    args.unshift(0, '127.0.0.1')
  }
  return origListen.apply(this, args)
}

// --- connect --------------------------------------------------------------
const origConnect = net.Socket.prototype.connect
net.Socket.prototype.connect = function (...args) {
  let opts = args[0]
  if (Array.isArray(opts)) opts = opts[0] // internal normalized form
  let host, port, path
  if (opts && typeof opts === 'object') { host = opts.host; port = opts.port; path = opts.path }
  else if (typeof opts === 'string' && !/^\d+$/.test(opts)) { path = opts }
  else { port = opts; host = typeof args[1] === 'string' ? args[1] : undefined }
  if (path === undefined && !isLoopback(host)) {
    log(`BLOCKED outgoing connect to ${host}:${port}`)
    const err = Object.assign(new Error(`loopback-guard: connect to ${host}:${port} blocked`), { code: 'ECONNREFUSED' })
    process.nextTick(() => this.destroy(err))
    return this
  }
  return origConnect.apply(this, args)
}

// --- DNS ------------------------------------------------------------------
try { dns.setServers(['127.0.0.1']) } catch (e) { log(`dns.setServers failed: ${e}`) }
try { dns.promises.setServers(['127.0.0.1']) } catch {}
const origLookup = dns.lookup
dns.lookup = function (hostname, ...rest) {
  if (!isLoopback(hostname)) log(`dns.lookup of non-loopback name ${hostname}`)
  return origLookup.call(this, hostname, ...rest)
}
for (const R of [dns.Resolver, dns.promises.Resolver]) {
  const orig = R.prototype.resolveTxt
  R.prototype.resolveTxt = function (name, ...rest) {
    log(`resolveTxt ${name} (servers forced to 127.0.0.1)`)
    try { this.setServers(['127.0.0.1']) } catch {}
    return orig.call(this, name, ...rest)
  }
}
require('node:module').syncBuiltinESMExports()
