// Reads a Jet 4 file with mdb-reader and prints its user tables as JSON on stdout:
// {"tables":[{"name":..,"rowCount":..,"columns":[{"name":..,"type":..}],"rows":[[..],..]}]}
// Values: null, booleans, numbers, strings; dates as {"date": "<ISO text>"}, bytes as {"hex": ".."}.
// Usage: node dump.js <file> [table ...]   (without tables: every user table)
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

function plain(value) {
  if (value === null || value === undefined) return null;
  if (value instanceof Date) return { date: value.toISOString() };
  if (Buffer.isBuffer(value)) return { hex: value.toString("hex") };
  return value;
}

const [file, ...wanted] = process.argv.slice(2);
if (!file) {
  process.stderr.write("usage: node dump.js <file> [table ...]\n");
  process.exit(2);
}
const reader = new MDBReader(readFileSync(file));
const names = wanted.length > 0 ? wanted : reader.getTableNames();
const out = { tables: [] };
for (const name of names) {
  const table = reader.getTable(name);
  const columns = table.getColumns();
  const rows = table.getData().map((row) => columns.map((c) => plain(row[c.name])));
  out.tables.push({
    name: table.name,
    rowCount: table.rowCount,
    columns: columns.map((c) => ({ name: c.name, type: c.type })),
    rows,
  });
}
process.stdout.write(JSON.stringify(out));
process.stdout.write("\n");
