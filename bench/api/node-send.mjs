// The same media send as EnviarMensagemDeMidia (V1 body), done the usual
// Node way, for comparing peak memory:
//   NODE_EXTRA_CA_CERTS=ca.pem node node-send.mjs https://127.0.0.1:PORT file.pdf
// Prints the peak RSS growth (VmHWM over the RSS before reading the file).
import { readFile, writeFile } from 'node:fs/promises';
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';

const [url, file] = process.argv.slice(2);

function statusKiB(field) {
  const line = readFileSync('/proc/self/status', 'utf8').split('\n').find((l) => l.startsWith(field));
  return Number.parseInt(line.slice(field.length), 10);
}

await writeFile('/proc/self/clear_refs', '5');
const before = statusKiB('VmRSS:');
const start = process.hrtime.bigint();

const bytes = await readFile(file);
const body = JSON.stringify({
  number: '5511987654321',
  options: { delay: 1200, presence: 'composing' },
  mediaMessage: {
    mediatype: 'document',
    fileName: basename(file),
    caption: 'bench',
    media: bytes.toString('base64'),
  },
});
const response = await fetch(`${url}/message/sendMedia/bench`, {
  method: 'POST',
  headers: { 'Content-Type': 'application/json', apikey: 'benchkey' },
  body,
});
const answer = await response.json();

const seconds = Number(process.hrtime.bigint() - start) / 1e9;
const growth = statusKiB('VmHWM:') - before;
const size = bytes.length;
console.log(
  `  ${String(Math.round(size / 2 ** 20)).padStart(3)} MiB file: peak RSS growth ` +
    `${(growth / 1024).toFixed(1).padStart(7)} MiB = ${((growth * 1024) / size).toFixed(2)} x file size, ` +
    `${seconds.toFixed(2)} s (${answer.key.id})`,
);
