// Reference regular-expression matching and replacement with JavaScript's RegExp, for the table
// tests. Arguments: CASES CELLS, files of hex-encoded lines; CASES lines are "pattern replacement".
// Prints, per case, the indices of the cells that hold a match, then each cell after replacing
// every match ("x" + hex per cell).
const fs = require("fs");
const hex = (s) => Buffer.from(s, "hex").toString("latin1");
const unhex = (s) => "x" + Buffer.from(s, "latin1").toString("hex");
const lines = (f) => fs.readFileSync(f, "latin1").split("\n").filter((l) => l.length > 0);
const cells = lines(process.argv[3]).map((l) => hex(l.slice(1)));
for (const line of lines(process.argv[2])) {
  const [p, r] = line.split(" ").map((f) => hex(f.slice(1)));
  const test = new RegExp(p);
  const all = new RegExp(p, "g");
  const hits = cells.map((c, i) => (test.test(c) ? i : -1)).filter((i) => i >= 0);
  console.log(hits.join(" "));
  console.log(cells.map((c) => unhex(c.replace(all, r))).join(" "));
}
