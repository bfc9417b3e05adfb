// Checks the GLB writer's files with the Khronos glTF validator
// (gltf-validator from tools/node): cv-mesh-glb-samples writes them into a
// fresh folder, and each must have no error. Warnings and infos are shown.
//
// usage: node validate_glb.mjs --modules <tools/node> --samples <cv-mesh-glb-samples>
//          [-- <more arguments of cv-mesh-glb-samples>]

import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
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
if (!existsSync(join(modules, "node_modules", "gltf-validator"))) {
  console.error(`the glTF validator is not installed in ${modules}: run tools/install-node-deps.sh`);
  process.exit(1);
}
const require = createRequire(join(modules, "package.json"));
const validator = require("gltf-validator");

const dir = mkdtempSync(join(tmpdir(), "cv-glb-"));
let failures = 0;
try {
  const dash = process.argv.indexOf("--");
  const more = dash < 0 ? [] : process.argv.slice(dash + 1);
  execFileSync(option("samples"), [dir, ...more], { stdio: "inherit" });
  const files = readdirSync(dir).filter((f) => f.endsWith(".glb")).sort();
  if (files.length === 0) {
    console.error("no GLB file was written");
    failures++;
  }
  for (const file of files) {
    const report = await validator.validateBytes(new Uint8Array(readFileSync(join(dir, file))), {
      uri: file,
      format: "glb",
    });
    const { numErrors, numWarnings, numInfos } = report.issues;
    console.log(`${file}: ${numErrors} errors, ${numWarnings} warnings, ${numInfos} infos`);
    for (const m of report.issues.messages)
      console.log(`  ${m.severity === 0 ? "error" : "note"} ${m.code} ${m.pointer ?? ""}: ${m.message}`);
    if (numErrors > 0) failures++;
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
if (failures > 0) {
  console.error(`${failures} file(s) with errors`);
  process.exit(1);
}
