// Runs a local AT Protocol network in one process: PLC directory, PDS, AppView and moderation
// service, each on a free loopback port. When every service answers it writes the addresses and
// service DIDs to $DEVNET_INFO (atomically, so a reader never sees half a file), and it shuts
// the services down cleanly on SIGTERM or SIGINT.
import fs from 'node:fs'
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
const network = await TestNetwork.create({
  dbPostgresSchema: 'devnet',
  pds: { hostname: 'localhost', enableDidDocWithSession: true },
  bsky: { port: appviewPort, publicUrl: `http://localhost:${appviewPort}` },
})
mockMailer(network.pds)

const info = {
  plc: { url: network.plc.url },
  pds: { url: network.pds.url, did: network.pds.ctx.cfg.service.did },
  appview: { url: network.bsky.url, did: network.bsky.ctx.cfg.serverDid },
  moderation: { url: network.ozone.url, did: network.ozone.ctx.cfg.service.did },
  handleDomain: '.test',
  adminPassword: 'admin-pass',
  startupMs: Date.now() - t0,
}
fs.writeFileSync(`${infoPath}.tmp`, JSON.stringify(info, null, 2) + '\n')
fs.renameSync(`${infoPath}.tmp`, infoPath)
console.log('network ready', JSON.stringify(info))

let closing = false
const shutdown = async () => {
  if (closing) return
  closing = true
  try { fs.unlinkSync(infoPath) } catch {}
  try { await network.close() } catch (e) { console.error('close failed', e) }
  process.exit(0)
}
process.on('SIGTERM', shutdown)
process.on('SIGINT', shutdown)
