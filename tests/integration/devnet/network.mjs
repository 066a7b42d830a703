// Runs a local AT Protocol network in one process: PLC directory, PDS, AppView and moderation
// service, each on a free loopback port. When every service answers it writes the addresses and
// service DIDs to $DEVNET_INFO (atomically, so a reader never sees half a file), and it shuts
// the services down cleanly on SIGTERM or SIGINT.
//
// The AppView and the moderation service learn of new records from the PDS's event stream, a
// moment after the write. Tests do not wait for that by the clock: they POST to the control
// URL's /process-all, which answers once every service has caught up with the PDS.
import { randomBytes } from 'node:crypto'
import fs from 'node:fs'
import http from 'node:http'
import { createRequire } from 'node:module'
import net from 'node:net'
import { pathToFileURL } from 'node:url'

// The packages are installed in a cache directory ($DEVNET_PACKAGES), not beside this file.
const devEnv = createRequire(`${process.env.DEVNET_PACKAGES}/`).resolve('@atproto/dev-env')
const { TestNetwork, mockMailer } = await import(pathToFileURL(devEnv).href)

const infoPath = process.env.DEVNET_INFO

const freePort = () =>
  new Promise((resolve, reject) => {
    const server = net.createServer()
    server.once('error', reject)
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => resolve(port))
    })
  })

const t0 = Date.now()
// The AppView's public URL must name its own port, so that port is chosen here.
const appviewPort = await freePort()
// Published in network.json so that tests can mint an already expired access token, the only way
// to make the PDS ask for a refresh without waiting two hours.
const jwtSecret = randomBytes(24).toString('hex')
const network = await TestNetwork.create({
  dbPostgresSchema: 'devnet',
  pds: { hostname: 'localhost', enableDidDocWithSession: true, jwtSecret },
  bsky: { port: appviewPort, publicUrl: `http://localhost:${appviewPort}` },
})
mockMailer(network.pds)

// A did:web names the host its document is read from. The services read documents of this machine
// only (the proxied chat service is did:web:localhost%3A<port>); one of another host, such as the
// real chat service a client names by default, does not resolve, and the attempt is logged where
// the loopback guard logs, so that a run which names a service outside shows it.
const egressLog = process.env.DEVNET_EGRESS_LOG
const loopbackHost = (host) => host === 'localhost' || /^127\.\d+\.\d+\.\d+$/.test(host)
const confineDidWeb = (idResolver) => {
  const web = idResolver?.did?.methods?.get('web')
  if (!web) throw new Error('the services resolve did:web in a way this script does not know')
  const resolve = web.resolveNoCheck.bind(web)
  web.resolveNoCheck = async (did) => {
    const host = decodeURIComponent(did.split(':')[2] ?? '').replace(/:\d+$/, '').toLowerCase()
    if (loopbackHost(host)) return resolve(did)
    const line = `${new Date().toISOString()} REFUSED to resolve ${did} (not on this machine)\n`
    if (egressLog) fs.appendFileSync(egressLog, line)
    return null
  }
}
for (const service of [network.pds, network.bsky, network.ozone]) confineDidWeb(service.ctx.idResolver)
confineDidWeb(network.bsky.dataplane?.idResolver ?? network.bsky.ctx.idResolver)

const control = http.createServer((req, res) => {
  if (req.method !== 'POST' || req.url !== '/process-all') {
    res.writeHead(404).end()
    return
  }
  network.processAll().then(
    () => res.writeHead(204).end(),
    (e) => res.writeHead(500, { 'content-type': 'text/plain' }).end(String(e?.stack ?? e)),
  )
})
await new Promise((resolve) => control.listen(0, '127.0.0.1', resolve))

const info = {
  plc: { url: network.plc.url },
  pds: { url: network.pds.url, did: network.pds.ctx.cfg.service.did, jwtSecret },
  appview: { url: network.bsky.url, did: network.bsky.ctx.cfg.serverDid },
  moderation: { url: network.ozone.url, did: network.ozone.ctx.cfg.service.did },
  control: { url: `http://127.0.0.1:${control.address().port}` },
  handleDomain: '.test',
  adminPassword: 'admin-pass',
  startupMs: Date.now() - t0,
}
fs.writeFileSync(`${infoPath}.tmp`, JSON.stringify(info, null, 2) + '\n')
fs.renameSync(`${infoPath}.tmp`, infoPath)
console.log(`network ready in ${info.startupMs} ms`)

let closing = false
const shutdown = async () => {
  if (closing) return
  closing = true
  try { fs.unlinkSync(infoPath) } catch {}
  control.close()
  try { await network.close() } catch (e) { console.error('close failed', e) }
  process.exit(0)
}
process.on('SIGTERM', shutdown)
process.on('SIGINT', shutdown)
