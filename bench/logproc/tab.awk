# The same aggregation as bench/logproc/tab.xml, in awk, for the speed
# comparison, over a tab-separated filter report: a line starting with a
# digit is a record, "#" a comment, anything else a header. Per Rule the
# record count, Size, Deleted (Action Delete), Outbound (Direction Outbound)
# and Corp (Sender contains "@corp.example", any case). Prints the report
# file's rows (key, tab, "%f" values) in first-appearance order.
BEGIN { FS = "\t" }
/^#/ { next }
/^[0-9]/ {
  if (mapped && $g != "") {
    k = $g
    if (!(k in count)) order[++rows] = k
    count[k]++
    size[k] += $z
    if ($a == "Delete") deleted[k]++
    if ($d == "Outbound") outbound[k]++
    if (index(tolower($f), "@corp.example")) corp[k]++
  }
  next
}
{
  sub(/\r$/, "")
  delete col
  for (i = 1; i <= NF; i++) col[$i] = i
  g = col["Rule"]; z = col["Size"]; a = col["Action"]; d = col["Direction"]; f = col["Sender"]
  mapped = 1
}
END {
  for (r = 1; r <= rows; r++) {
    k = order[r]
    printf "%s\t%f\t%f\t%f\t%f\t%f\n", k, count[k], size[k], deleted[k], outbound[k], corp[k]
  }
}
