// cv-mcp driven by the official MCP TypeScript SDK (@modelcontextprotocol/sdk
// from tools/node): its Client over StdioClientTransport connects, lists the
// forty tools in the order of the golden table, and calls overview,
// new_layout, apply_template, check and sim_state against a real
// `cv-sim serve --demo --edit` on a free loopback port. The SDK checks every
// answer against the protocol's schemas.
//
// usage: node sdk_client.mjs --modules <tools/node> --mcp <cv-mcp> --sim <cv-sim>
//                            --golden <tools_list.json>

import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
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
if (!existsSync(join(modules, "node_modules", "@modelcontextprotocol", "sdk"))) {
  console.error(`the MCP SDK is not installed in ${modules}: run tools/install-node-deps.sh`);
  process.exit(1);
}
const require = createRequire(join(modules, "package.json"));
const { Client } = require("@modelcontextprotocol/sdk/client/index.js");
const { StdioClientTransport } = require("@modelcontextprotocol/sdk/client/stdio.js");

let failures = 0;
function check(ok, what) {
  if (!ok) {
    failures++;
    console.error(`FAILED: ${what}`);
  }
}

// Starts the headless server on port 0 and reads the address it bound.
function startServe(exe) {
  return new Promise((done, failed) => {
    const child = spawn(exe, ["serve", "--demo", "--edit", "--port", "0"], { stdio: ["ignore", "ignore", "pipe"] });
    let err = "";
    const timer = setTimeout(() => failed(new Error(`cv-sim serve did not start: ${err}`)), 30000);
    child.stderr.on("data", (d) => {
      err += d;
      const m = /on (127\.0\.0\.1:\d+), time factor/.exec(err);
      if (m) {
        clearTimeout(timer);
        done({ child, address: m[1] });
      }
    });
    child.on("exit", (code) => failed(new Error(`cv-sim serve ended with ${code}: ${err}`)));
  });
}

function text(result) {
  return result.content?.[0]?.type === "text" ? result.content[0].text : "";
}

const serve = await startServe(option("sim"));
const dir = mkdtempSync(join(tmpdir(), "cv-mcp-sdk-"));
try {
  const transport = new StdioClientTransport({ command: option("mcp"), args: ["--sim", serve.address], stderr: "inherit" });
  const client = new Client({ name: "corvane-sdk-test", version: "1.0.0" });
  await client.connect(transport);
  check(client.getServerVersion()?.name === "corvane", "serverInfo names corvane");
  check(typeof client.getInstructions() === "string" && client.getInstructions().includes("# Editing a layout"),
        "instructions carry the guide");

  const { tools } = await client.listTools();
  const golden = JSON.parse(readFileSync(option("golden"), "utf8")).map((t) => t.name);
  check(tools.length === 40, `40 tools (got ${tools.length})`);
  check(JSON.stringify(tools.map((t) => t.name)) === JSON.stringify(golden), "the tools in the golden order");

  const overview = await client.callTool({ name: "overview", arguments: {} });
  check(!overview.isError, `overview answers: ${text(overview)}`);
  check(JSON.parse(text(overview)).simulator?.address === serve.address, "overview names the simulator");

  const path = join(dir, "8x4.cv-layout.json");
  const made = await client.callTool({ name: "new_layout", arguments: { path } });
  check(!made.isError && JSON.parse(text(made)).created === path, `new_layout: ${text(made)}`);
  check(existsSync(path), "new_layout wrote the file");

  const oval = await client.callTool({ name: "apply_template", arguments: { generator: "oval", params: { passing_loop: true } } });
  check(!oval.isError && JSON.parse(text(oval)).name === "Oval R515 with passing loop", `apply_template: ${text(oval)}`);

  const checked = await client.callTool({ name: "check", arguments: {} });
  check(!checked.isError, `check answers: ${text(checked)}`);
  check(text(checked) === JSON.stringify({ open_ends: [], problems: [] }, null, 2), `the oval is closed: ${text(checked)}`);

  const state = await client.callTool({ name: "sim_state", arguments: { part: "trains" } });
  check(!state.isError && Array.isArray(JSON.parse(text(state))), `sim_state answers the trains: ${text(state)}`);

  await client.close();
} finally {
  serve.child.kill("SIGTERM");
  rmSync(dir, { recursive: true, force: true });
}
if (failures) {
  console.error(`${failures} check(s) failed`);
  process.exit(1);
}
console.log("the MCP SDK client passed every check");
