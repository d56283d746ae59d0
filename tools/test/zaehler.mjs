// A reporter for node's test runner that records each finished test at once, one line
// ("pass", "fail" or "skip") in the file named by ZN_TESTZAEHLER: written synchronously,
// the record survives a runner that ends its process as soon as the tests are done.
import { appendFileSync } from "node:fs";

export default async function* zaehler(quelle) {
  for await (const e of quelle) {
    if ((e.type !== "test:pass" && e.type !== "test:fail") || e.data.details?.type === "suite") continue;
    const art = e.type === "test:fail" ? "fail" : e.data.skip !== undefined || e.data.todo !== undefined ? "skip" : "pass";
    appendFileSync(process.env.ZN_TESTZAEHLER, art + "\n");
  }
  yield "";
}
