// Seeds a small world on a running local network (start.sh): the user's account, accounts it
// follows (two follow back), posts with replies and a repost, a curated list, saved feeds, and
// the conversations the chat service is to hold.
// Usage: node seed.mjs <network.json> <world.json> [name suffix]
// The suffix (letters and digits) is added to every account name, so that one network can hold
// the world more than once; without it the user is pat.test.
//
// Writes <world.json>: the user (handle, DID, account password and an app password that may use
// the chat), every account's profile, and the conversations (for the chat service to load).
import fs from 'node:fs'
import { createRequire } from 'node:module'
import { pathToFileURL } from 'node:url'

const [networkPath, worldPath, suffix = ''] = process.argv.slice(2)
if (!/^[a-z0-9]*$/.test(suffix)) throw new Error(`the name suffix ${suffix} is not letters and digits`)
const network = JSON.parse(fs.readFileSync(networkPath, 'utf8'))
const packages = createRequire(`${process.env.DEVNET_PACKAGES}/`)
const { AtpAgent } = await import(pathToFileURL(packages.resolve('@atproto/api')).href)

const domain = network.handleDomain
const minutesAgo = (m) => new Date(Date.now() - m * 60_000).toISOString()

const account = async (name, displayName) => {
  const agent = new AtpAgent({ service: network.pds.url })
  const handle = `${name}${suffix}${domain}`
  const password = `${name}-demo-password`
  await agent.createAccount({ handle, email: `${name}${suffix}@mail.test`, password })
  await agent.upsertProfile((profile) => ({ ...profile, displayName }))
  return { agent, did: agent.session.did, handle, displayName, password }
}

const you = await account('pat', 'Pat Quinn')
const alex = await account('alex', 'Alex Rivera')
const sam = await account('sam', 'Sam Okafor')
const jordan = await account('jordan', 'Jordan Lee')
const robin = await account('robin', 'Robin Park')

// The user follows everyone; Alex and Sam follow back (mutuals), Jordan and Robin do not.
for (const other of [alex, sam, jordan, robin]) await you.agent.follow(other.did)
for (const other of [alex, sam]) await other.agent.follow(you.did)

const post = (who, text, minutes, reply) =>
  who.agent.post({ text, createdAt: minutesAgo(minutes), ...(reply ? { reply } : {}) })
const replyTo = (root, parent = root) => ({
  root: { uri: root.uri, cid: root.cid },
  parent: { uri: parent.uri, cid: parent.cid },
})

const coffee = await post(alex, 'Anyone else up this early? The coffee is strong today.', 95)
const trail = await post(sam, 'Finished the river trail this morning: 14 km, two herons, zero regrets.', 80)
await post(jordan, 'Reading about old chat programs. The away messages were an art form.', 70)
await post(robin, 'New keyboard day. Everything sounds like rain now.', 60)
const yours = await post(you, 'Planted a new tree in the garden today. Spring came early here.', 45)
const samReply = await post(sam, 'Nice! Which one?', 40, replyTo(yours))
await post(you, 'A small native one. Will share when it is ready.', 35, replyTo(yours, samReply))
await post(alex, 'Herons! Where on the trail?', 30, replyTo(trail))
await post(you, 'Always. Second cup already.', 20, replyTo(coffee))
await jordan.agent.repost(trail.uri, trail.cid)
await alex.agent.like(yours.uri, yours.cid)

// A curated list of the two mutuals, pinned among the saved feeds beside the Following timeline.
const list = await you.agent.com.atproto.repo.createRecord({
  repo: you.did,
  collection: 'app.bsky.graph.list',
  record: {
    $type: 'app.bsky.graph.list',
    purpose: 'app.bsky.graph.defs#curatelist',
    name: 'Close friends',
    description: 'People I actually talk to.',
    createdAt: minutesAgo(50),
  },
})
for (const member of [alex, sam]) {
  await you.agent.com.atproto.repo.createRecord({
    repo: you.did,
    collection: 'app.bsky.graph.listitem',
    record: {
      $type: 'app.bsky.graph.listitem',
      subject: member.did,
      list: list.data.uri,
      createdAt: minutesAgo(50),
    },
  })
}
await you.agent.addSavedFeeds([
  { type: 'timeline', value: 'following', pinned: true },
  { type: 'list', value: list.data.uri, pinned: true },
])

// Only a privileged app password may reach the chat service through the PDS.
const appPassword = await you.agent.com.atproto.server.createAppPassword({
  name: 'quev demo',
  privileged: true,
})

// Conversations, oldest message first; the chat service loads them from the world file.
let serial = 0
const convo = (id, other, unread, lines) => ({
  id,
  members: [you.did, other.did],
  unread,
  messages: lines.map(([from, text, minutes]) => ({
    id: `demo-msg-${++serial}`,
    sender: from.did,
    text,
    sentAt: minutesAgo(minutes),
  })),
})
const convos = [
  convo('demo-convo-alex', alex, 1, [
    [alex, 'hey! are you coming on saturday?', 180],
    [you, 'yes, if the weather holds', 175],
    [alex, 'great, bring the board game', 170],
    [alex, 'also: did you see the sunset tonight? the whole sky went orange', 12],
  ]),
  convo('demo-convo-sam', sam, 0, [
    [you, 'thanks for the trail tip', 300],
    [sam, 'any time. next week the long loop?', 290],
  ]),
]

// Every service has taken in the records before anyone reads them.
const caughtUp = await fetch(`${network.control.url}/process-all`, { method: 'POST' })
if (caughtUp.status !== 204) throw new Error(`process-all: ${caughtUp.status} ${await caughtUp.text()}`)

const world = {
  user: {
    did: you.did,
    handle: you.handle,
    password: you.password,
    appPassword: appPassword.data.password,
  },
  profiles: [you, alex, sam, jordan, robin].map(({ did, handle, displayName }) => ({ did, handle, displayName })),
  convos,
}
fs.writeFileSync(`${worldPath}.tmp`, JSON.stringify(world, null, 2) + '\n')
fs.renameSync(`${worldPath}.tmp`, worldPath)
