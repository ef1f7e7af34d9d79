// Writes node's v8.serialize of small values, each NAME.bin beside NAME.json: the value in the JSON form the
// tests turn a decoded V8Value into (a Map as an object of its keys' texts, a Set as an array, a Date as
// {"$date": milliseconds}, undefined and holes as {"$undefined": true}).
const fs = require("fs");
const path = require("path");
const v8 = require("v8");

const out = process.argv[2];
fs.mkdirSync(out, {recursive: true});

function expected(value) {
  if (value === undefined) return {$undefined: true};
  if (value === null || typeof value !== "object") return value;
  if (value instanceof Date) return {$date: value.getTime()};
  if (value instanceof Map) {
    const object = {};
    for (const [key, item] of value) object[String(key)] = expected(item);
    return object;
  }
  if (value instanceof Set) return [...value].map(expected);
  if (Array.isArray(value)) return Array.from({length: value.length}, (_, i) => expected(value[i]));
  const object = {};
  for (const key of Object.keys(value)) object[key] = expected(value[key]);
  return object;
}

const shared = {name: "shared", list: [1, 2]};
const values = {
  "one-byte-string": "Grüße, café",
  "two-byte-string": "日本語 and ✓",
  // After this key V8 pads with one byte so that the two-byte text starts at an even offset.
  "two-byte-padded": {ab: "日本"},
  "holes": [, , "x", , ,],
  // The number key first: a JavaScript object, as the expected JSON is built, lists index keys first.
  "map": new Map([[2, "two"], ["a", 1], [2.5, "two and a half"], [true, null]]),
  "set": new Set(["x", 3, false]),
  "date": new Date(Date.UTC(2026, 11, 29, 4, 30, 0, 250)),
  "used-twice": {first: shared, second: shared, again: [shared]},
  "nesting": {level: 1, inner: {level: 2, inner: {level: 3, items: [1.5, -7, 2 ** 40, "s", [], {}]}}},
  "numbers": [0, -1, 2147483647, -2147483648, 4294967296, 0.1, -0, 1e300],
};
for (const [name, value] of Object.entries(values)) {
  fs.writeFileSync(path.join(out, name + ".bin"), v8.serialize(value));
  fs.writeFileSync(path.join(out, name + ".json"), JSON.stringify(expected(value)) + "\n");
}
