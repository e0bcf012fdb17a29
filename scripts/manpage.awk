# Makes a manual page (roff, man macros) from the user guide's Markdown.
#
#   awk -v page=quorell -v title="convert video and audio files" -v version=1.0 \
#       -v synopsis="quorell [-url:FILE]... | quorell -abort" \
#       -f scripts/manpage.awk docs/user-guide.md > quorell.1
#
# The guide marks which of its parts belong to which page with a comment line before them:
#   <!-- man: quorell quorell-cli -->   what follows goes into both pages
#   <!-- man: -->                       what follows goes into none
# A marked part runs to the next such comment. Within it this subset of Markdown is understood:
# "##" and "###" headings, paragraphs, "-" and "1." lists (continuation lines indented), fenced
# code blocks, tables (each row becomes a tagged paragraph), **bold**, *italic*, `code` and
# [links](target). Pictures and other comments are left out.

function escape(text) {
  gsub(/\\/, "\\e", text)
  # The few characters outside ASCII the guide uses, as roff names them.
  gsub(/→/, "\\(->", text)
  gsub(/…/, "...", text)
  gsub(/≈/, "\\(~~", text)
  gsub(/—/, "\\(em", text)
  gsub(/–/, "\\(en", text)
  return text
}

# Inline Markdown to roff fonts.
function inline(text,    out, pre, code, rest, bold) {
  text = escape(text)
  out = ""
  # Bold first: a code span inside it is bold like the rest.
  while (match(text, /\*\*[^*]+\*\*/)) {
    bold = substr(text, RSTART + 2, RLENGTH - 4)
    gsub(/`/, "", bold)
    text = substr(text, 1, RSTART - 1) "\\fB" bold "\\fR" substr(text, RSTART + RLENGTH)
  }
  # Then code spans, so that nothing inside them is read as Markdown.
  while (match(text, /`[^`]+`/)) {
    pre = substr(text, 1, RSTART - 1)
    code = substr(text, RSTART + 1, RLENGTH - 2)
    rest = substr(text, RSTART + RLENGTH)
    gsub(/-/, "\\-", code)
    out = out emphasis(pre) "\\fB" code "\\fR"
    text = rest
  }
  return out emphasis(text)
}

function emphasis(text,    label) {
  # [label](target): the label, and the target when it is a web address.
  while (match(text, /\[[^\]]*\]\([^)]*\)/)) {
    label = substr(text, RSTART + 1, RLENGTH - 2)
    split(label, parts, /\]\(/)
    label = parts[1]
    if (parts[2] ~ /^https?:/) {
      label = label " (" parts[2] ")"
    }
    text = substr(text, 1, RSTART - 1) label substr(text, RSTART + RLENGTH)
  }
  while (match(text, /(^|[ (])\*[^* ][^*]*\*/)) {
    if (substr(text, RSTART, 1) == "*") {
      text = substr(text, 1, RSTART - 1) "\\fI" substr(text, RSTART + 1, RLENGTH - 2) "\\fR" \
             substr(text, RSTART + RLENGTH)
    } else {
      text = substr(text, 1, RSTART) "\\fI" substr(text, RSTART + 2, RLENGTH - 3) "\\fR" \
             substr(text, RSTART + RLENGTH)
    }
  }
  return text
}

# A line of running text must not start with a control character.
function emit(text) {
  sub(/^[ \t]+/, "", text)
  if (text ~ /^[.']/) {
    text = "\\&" text
  }
  print text
}

function cells(line, result,    n, i) {
  sub(/^[ \t]*\|/, "", line)
  sub(/\|[ \t]*$/, "", line)
  n = split(line, result, /\|/)
  for (i = 1; i <= n; i++) {
    gsub(/^[ \t]+|[ \t]+$/, "", result[i])
  }
  return n
}

BEGIN {
  if (page == "") {
    print "manpage.awk: set page" > "/dev/stderr"
    exit 2
  }
  name = toupper(page)
  print ".\\\" Made from docs/user-guide.md by scripts/manpage.awk; edit the guide, not this file."
  printf ".TH %s 1 \"\" \"%s %s\" \"User Commands\"\n", name, "Quorell", version
  print ".SH NAME"
  gsub(/-/, "\\-", page)
  print page " \\- " title
  gsub(/\\-/, "-", page)
  if (synopsis != "") {
    # Forms of the command separated by " | ", one a line.
    print ".SH SYNOPSIS"
    n = split(synopsis, forms, / \| /)
    for (i = 1; i <= n; i++) {
      line = escape(forms[i])
      gsub(/-/, "\\-", line)
      sub(/^[^ ]+/, "\\fB&\\fR", line)
      if (i > 1) {
        print ".br"
      }
      print line
    }
  }
  wanted = 0
  incode = 0
  intable = 0
}

/^<!-- man:.*-->[ \t]*$/ {
  list = $0
  sub(/^<!-- man:/, "", list)
  sub(/-->[ \t]*$/, "", list)
  n = split(list, pages, /[ \t]+/)
  wanted = 0
  for (i = 1; i <= n; i++) {
    if (pages[i] == page) {
      wanted = 1
    }
  }
  next
}

!wanted { next }

incode {
  if ($0 ~ /^[ \t]*```/) {
    print ".fi"
    print ".RE"
    incode = 0
    next
  }
  line = escape($0)
  gsub(/-/, "\\-", line)
  if (line ~ /^[.']/) {
    line = "\\&" line
  }
  print line
  next
}

/^[ \t]*```/ {
  print ".PP"
  print ".RS 4"
  print ".nf"
  incode = 1
  next
}

/^<!--/ || /^!\[/ { next }

/^# / { next }

/^## / {
  heading = substr($0, 4)
  print ".SH \"" toupper(escape(heading)) "\""
  intable = 0
  next
}

/^### / {
  print ".SS \"" escape(substr($0, 5)) "\""
  intable = 0
  next
}

/^[ \t]*$/ {
  paragraph = 1
  intable = 0
  next
}

/^[ \t]*\|/ {
  if ($0 ~ /!\[/) {
    # A row of pictures says nothing on a terminal.
    next
  }
  n = cells($0, row)
  if (row[1] ~ /^:?-+:?$/) {
    next
  }
  if (!intable) {
    # The heading row of a table is left out; its rows speak for themselves.
    intable = 1
    next
  }
  print ".TP"
  emit(inline(row[1]))
  rest = ""
  for (i = 2; i <= n; i++) {
    rest = rest (i > 2 ? " \\(em " : "") row[i]
  }
  emit(inline(rest))
  paragraph = 0
  next
}

/^[ \t]*- / {
  item = $0
  sub(/^[ \t]*- /, "", item)
  print ".IP \\(bu 2"
  emit(inline(item))
  paragraph = 0
  inlist = 1
  next
}

/^[ \t]*[0-9]+\. / {
  item = $0
  number = item
  sub(/^[ \t]*/, "", number)
  sub(/\..*/, "", number)
  sub(/^[ \t]*[0-9]+\. /, "", item)
  print ".IP " number ". 4"
  emit(inline(item))
  paragraph = 0
  inlist = 1
  next
}

{
  if (paragraph) {
    # An indented line after a blank one inside a list continues the item.
    print (inlist && $0 ~ /^[ \t]+/) ? ".IP \"\" 4" : ".PP"
    if ($0 !~ /^[ \t]+/) {
      inlist = 0
    }
    paragraph = 0
  }
  emit(inline($0))
}

END {
  if (incode) {
    print ".fi"
    print ".RE"
  }
  print ".SH \"SEE ALSO\""
  print (page == "quorell" ? "\\fBquorell\\-cli\\fR(1)" : "\\fBquorell\\fR(1)") ", \\fBffmpeg\\fR(1)"
}
