# The floor of what a simulator log shows: every answer of the far end is
# framed by a quiet gap of at most 80 ms before the configurator analyses it
# (answers less than 60 ms apart reach it as one chunk), each modem send
# command is followed by its 50 ms pause and each SMS by its 100 ms, and
# every byte takes its time on a 115200-baud line.
# Prints: floor with the line's time, gap-only floor, answers, bytes.
/ -> / { t = substr($0, 2, index($0, "]") - 2) + 0; if (answers == 0 || t - last >= 0.060) answers++; last = t }
/ <- AT\+CIPSEND/ { pauses += 0.050 }
/ <- AT\+CMGS/ { pauses += 0.100 }
/ -> | <- / {
  if (match($0, /\([0-9]+ bytes\)/)) bytes += substr($0, RSTART + 1, RLENGTH - 8);
  else { s = $0; sub(/^.*(->|<-) /, "", s); gsub(/\\x[0-9A-F][0-9A-F]|\\r|\\n|\\\\/, "x", s); bytes += length(s) }
}
END { gap = answers * 0.080 + pauses; printf "%.3f %.3f %d %d\n", gap + bytes * 10 / 115200, gap, answers, bytes }
