# The same aggregation as bench/logproc/web.xml, in awk, for the speed
# comparison: per cs-host the record count, Bytes (sc-bytes + cs-bytes),
# time-taken, NotFound (sc-status 404) and Campaigns (cs-uri-query contains
# "utm_campaign", any case). Prints the report file's rows (key, tab, "%f"
# values) in first-appearance order. Columns are separated by single spaces
# in these logs, so the default field splitting serves. The CR of CR LF is cut
# from the header; on records it stays on the last column (time-taken), where
# awk's number reading ignores it.
/^#/ {
  if (tolower(substr($0, 1, 9)) == "#fields: ") {
    sub(/\r$/, "")
    delete col
    for (i = 2; i <= NF; i++) col[$i] = i - 1
    h = col["cs-host"]; sb = col["sc-bytes"]; cb = col["cs-bytes"]; t = col["time-taken"]
    s = col["sc-status"]; q = col["cs-uri-query"]
    mapped = 1
  }
  next
}
mapped && $h != "" {
  k = $h
  if (!(k in count)) order[++rows] = k
  count[k]++
  bytes[k] += $sb + $cb
  taken[k] += $t
  if ($s == "404") notfound[k]++
  if (index(tolower($q), "utm_campaign")) campaigns[k]++
}
END {
  for (r = 1; r <= rows; r++) {
    k = order[r]
    printf "%s\t%f\t%f\t%f\t%f\t%f\n", k, count[k], bytes[k], taken[k], notfound[k], campaigns[k]
  }
}
