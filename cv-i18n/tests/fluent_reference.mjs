// Checks the catalogues and the lookup against the reference Fluent
// implementation (@fluent/syntax and @fluent/bundle from tools/node):
//  1. both catalogues and the syntax fixture parse without junk and without a
//     key defined twice;
//  2. every message of both catalogues, looked up with `tr` for each argument
//     set (numbers 0, 1, 2, 2.5; texts "true", "false", "Red", "Green"; no
//     argument) by cv-i18n-tr-dump, equals what @fluent/bundle makes of it;
//     and so does every message of the fixture.
// Where the two differ only because the lookup deliberately does something
// else, the case is counted and named in the summary, and it passes:
//  - a number argument prints with a point in every language ("2.5"), where
//    the reference localizes it ("2,5" in German).
//
// usage: node fluent_reference.mjs --modules <dir> --catalogues <dir>
//                                  --fixture <file.ftl> --dump <cv-i18n-tr-dump>

import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";

function option(name) {
  const i = process.argv.indexOf(`--${name}`);
  if (i < 0 || i + 1 >= process.argv.length) {
    console.error(`missing --${name}`);
    process.exit(2);
  }
  return process.argv[i + 1];
}

const modules = resolve(option("modules"));
const catalogues = option("catalogues");
const fixture = option("fixture");
const dump = option("dump");

if (!existsSync(join(modules, "node_modules", "@fluent", "bundle"))) {
  console.error(`the reference Fluent packages are not installed in ${modules}: run tools/install-deps.sh`);
  process.exit(1);
}
const require = createRequire(join(modules, "package.json"));
const { parse } = require("@fluent/syntax");
const { FluentBundle, FluentResource, FluentNumber } = require("@fluent/bundle");

const problems = [];

// 1. The reference parser.
function checkSyntax(file) {
  const source = readFileSync(file, "utf8");
  const resource = parse(source, { withSpans: true });
  const seen = new Map();
  let messages = 0;
  for (const entry of resource.body) {
    if (entry.type === "Junk") {
      for (const a of entry.annotations)
        problems.push(`${file}: junk at offset ${a.span.start}: ${a.code} ${a.message}`);
    } else if (entry.type === "Message" || entry.type === "Term") {
      const id = (entry.type === "Term" ? "-" : "") + entry.id.name;
      if (seen.has(id)) problems.push(`${file}: ${id} defined twice`);
      seen.set(id, true);
      ++messages;
    }
  }
  return { source, messages };
}

function bundleOf(lang, source, file) {
  const bundle = new FluentBundle(lang, { useIsolating: false });
  for (const e of bundle.addResource(new FluentResource(source)))
    problems.push(`${file}: @fluent/bundle: ${e.message}`);
  return bundle;
}

const en = checkSyntax(join(catalogues, "en.ftl"));
const de = checkSyntax(join(catalogues, "de.ftl"));
const fx = checkSyntax(fixture);
const bundles = {
  en: bundleOf("en", en.source, "en.ftl"),
  de: bundleOf("de", de.source, "de.ftl"),
  fixture: bundleOf("en", fx.source, fixture),
};

// 2. The formatter.

// A number as the lookup prints it: shortest form, with a point.
class PointNumber extends FluentNumber {
  toString() {
    return String(this.value);
  }
}

function format(bundle, key, args, numbers) {
  const message = bundle.getMessage(key);
  if (!message || !message.value) return undefined;
  const values = {};
  for (const [name, v] of Object.entries(args))
    values[name] = typeof v === "number" ? numbers(v) : v;
  const errors = []; // a missing argument is reported here; the text stands
  return bundle.formatPattern(message.value, values, errors);
}

function lines(args) {
  const out = execFileSync(dump, args, { maxBuffer: 1 << 28, encoding: "utf8" });
  return out.split("\n").filter((l) => l.length > 0).map((l) => JSON.parse(l));
}

const counts = { compared: 0, equal: 0, pointNumbers: 0 };
const keysSeen = { en: new Set(), de: new Set(), fixture: new Set() };

function compare(bundleName, row) {
  const bundle = bundles[bundleName];
  keysSeen[bundleName].add(row.key);
  ++counts.compared;
  const reference = format(bundle, row.key, row.args, (v) => v);
  if (reference === row.text) {
    ++counts.equal;
    return;
  }
  const withPoints = format(bundle, row.key, row.args, (v) => new PointNumber(v));
  if (withPoints === row.text) {
    ++counts.pointNumbers;
    return;
  }
  problems.push(
    `${bundleName} ${row.key} with ${row.set}: tr gives ${JSON.stringify(row.text)}, ` +
      `the reference ${JSON.stringify(reference)}`,
  );
}

for (const row of lines([])) compare(row.lang, row);
for (const row of lines(["--fixture", fixture])) compare("fixture", row);

// Every message of each file was looked up.
for (const [name, parsed] of [["en", en], ["de", de], ["fixture", fx]])
  if (keysSeen[name].size !== parsed.messages)
    problems.push(`${name}: ${parsed.messages} messages parsed, ${keysSeen[name].size} looked up`);

console.log(
  `fluent reference: ${en.messages} + ${de.messages} catalogue messages and ${fx.messages} fixture messages; ` +
    `${counts.compared} results compared, ${counts.equal} equal, ` +
    `${counts.pointNumbers} differ only where a number argument prints with a point ` +
    `(the reference localizes it) and pass`,
);
if (problems.length > 0) {
  for (const p of problems.slice(0, 40)) console.error(p);
  if (problems.length > 40) console.error(`... and ${problems.length - 40} more`);
  process.exit(1);
}
