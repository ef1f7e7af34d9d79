// What every page of this folder uses to write its stores and tell the server it is done.
const run = new URLSearchParams(location.search).get("run");

function request(r) {
  return new Promise((resolve, reject) => { r.onsuccess = () => resolve(r.result); r.onerror = () => reject(r.error); });
}
function done(tx) {
  return new Promise((resolve, reject) => { tx.oncomplete = resolve; tx.onerror = tx.onabort = () => reject(tx.error); });
}
function open(name, upgrade) {
  const r = indexedDB.open(name, 1);
  r.onupgradeneeded = () => upgrade(r.result);
  return request(r);
}
// Runs the first or the second run's writes, then reports the outcome to the server.
async function writeAndReport(firstRun, secondRun) {
  let outcome = "ok";
  try {
    await (run === "1" ? firstRun() : secondRun());
  } catch (error) {
    outcome = "failed: " + error;
  }
  await fetch("/done?run=" + run + "&outcome=" + encodeURIComponent(outcome));
}
