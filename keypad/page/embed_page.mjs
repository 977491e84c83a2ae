// Makes the keypad page that both programs serve: the HTML with its script and the script's
// HMAC library inlined, as one C++ source, with the content security policy's hashes of its
// inline script and style.
//   node embed_page.mjs PAGE.html PAGE.js LIBRARY.js OUT.cpp
import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";

const [htmlPath, scriptPath, libraryPath, outPath] = process.argv.slice(2);
const fail = (why) => {
    console.error(`embed_page: ${why}`);
    process.exit(1);
};
if (!outPath) fail("usage: node embed_page.mjs PAGE.html PAGE.js LIBRARY.js OUT.cpp");

const html = readFileSync(htmlPath, "utf8");
const marker = '<script src="keypad.js"></script>';
if (html.split(marker).length !== 2) fail(`${htmlPath} must hold ${marker} once`);
const script = "\n" + readFileSync(libraryPath, "utf8") + "\n" + readFileSync(scriptPath, "utf8");
if (/<\/script/i.test(script)) fail("the inlined script holds </script");
const page = html.replace(marker, () => `<script>${script}</script>`);

const styles = [...page.matchAll(/<style>([\s\S]*?)<\/style>/g)];
if (styles.length !== 1) fail("the page must have exactly one <style> element");
const source = (text) => `'sha256-${createHash("sha256").update(text, "utf8").digest("base64")}'`;

const delimiter = "deskcar_page";
if (page.includes(`)${delimiter}"`)) fail("the page holds the raw string's delimiter");
const cxx = (text) => JSON.stringify(text);
const name = (path) => path.split("/").slice(-3).join("/");
writeFileSync(outPath, `// Made by keypad/page/embed_page.mjs from ${name(htmlPath)}, ${name(scriptPath)} and ${name(libraryPath)}.
#include <phone_web/keypad_page.h>

namespace phone_web {

namespace {

constexpr char html[] = R"${delimiter}(${page})${delimiter}";

} // namespace

const KeypadPage& keypadPage() {
    static const KeypadPage page{{html, sizeof html - 1}, ${cxx(source(script))}, ${cxx(
        source(styles[0][1]))}};
    return page;
}

} // namespace phone_web
`);
