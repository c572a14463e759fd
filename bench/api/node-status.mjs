// The status request as a Node client makes it, one new connection per call:
//   NODE_EXTRA_CA_CERTS=ca.pem node node-status.mjs URL CALLS   (key in $BENCH_APIKEY)
// Prints the median CPU seconds of one call (start-up left out).
const [url, callsText] = process.argv.slice(2);
const calls = Number.parseInt(callsText, 10);
const headers = { apikey: process.env.BENCH_APIKEY, connection: 'close' };

const perCall = [];
for (let i = 0; i < calls; i += 1) {
  const before = process.cpuUsage();
  const response = await fetch(url, { headers });
  const answer = await response.json();
  const used = process.cpuUsage(before);
  perCall.push((used.user + used.system) / 1e6);
  if (answer.instance.state !== 'open') throw new Error(`state ${answer.instance.state}`);
}
perCall.sort((a, b) => a - b);
console.log(perCall[Math.floor(calls / 2)].toFixed(6));
