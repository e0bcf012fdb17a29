#!/usr/bin/env bash
# A user's formats document far beyond what the wizard makes by hand: FORMATS custom formats, each
# with its own container (two options, a few of their items) and one profile, as the new format
# wizard writes them. Times `quorell-cli --list` with it against the empty document; the load
# should grow with the file's size, so twice the formats take about twice the time.
#
#   bench/large-custom-formats.sh [FORMATS=50000] [REPEATS=3]   (QUORELL_BUILD=DIR for another build)
#   bench/large-custom-formats.sh --write FORMATS FILE          (only writes the document)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# write_document FORMATS FILE
write_document() {
  awk -v n="$1" 'BEGIN {
    print "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    print "<CustomFormats>"
    print "  <OutputFormats>"
    for (i = 1; i <= n; i++) {
      printf "    <OutputFormat name=\"mp4_h264_custom%d\" DisplayName=\"mp4_h264_custom%d\" Extension=\".mp4\">", i, i
      printf "<Params><Param name=\"VideoCodec\"><Items><Item name=\"h264_high\"/><Item name=\"h264_main\"/></Items></Param>"
      printf "<Param name=\"FrameSize\"><Items><Item name=\"original\"/><Item name=\"1280x720\"/></Items></Param>"
      print "</Params></OutputFormat>"
    }
    print "  </OutputFormats>"
    print "  <Formats>"
    for (i = 1; i <= n; i++) {
      printf "    <Format name=\"Custom %d\" category=\"custom\" brand=\"\" IncludedByDefault=\"True\">", i
      printf "<Profiles><Profile name=\"Profile %d\" BaseFormat=\"mp4_h264_custom%d\"><Values>", i, i
      printf "<Value name=\"VideoCodec\" value=\"h264_main\"/><Value name=\"FrameSize\" value=\"1280x720\"/>"
      print "</Values></Profile></Profiles></Format>"
    }
    print "  </Formats>"
    print "</CustomFormats>"
  }' > "$2"
}

if [ "${1:-}" = --write ]; then
  write_document "$2" "$3"
  exit 0
fi
formats="${1:-50000}"
repeats="${2:-3}"

mkdir -p "$XDG_DATA_HOME/Quorell"
document="$XDG_DATA_HOME/Quorell/CustomFormats.xml"
write_document 0 "$work/empty.xml"
write_document "$formats" "$work/large.xml"
write_document "$((formats * 2))" "$work/double.xml"

list_with() { cp "$1" "$document"; "$cli" --list >/dev/null; }
empty() { list_with "$work/empty.xml"; }
large() { list_with "$work/large.xml"; }
double() { list_with "$work/double.xml"; }
# The listing must hold every custom format, or the figures time a failed load.
cp "$work/double.xml" "$document"
listed=$("$cli" --list | grep -c '^  Custom ' || true)
[ "$listed" -eq $((formats * 2)) ] || { echo "listed $listed custom formats, not $((formats * 2))" >&2; exit 1; }

echo "machine: $(machine)"
race "$repeats" empty empty large large double double
echo "quorell-cli --list"
line "empty document:" empty
line "$formats formats ($(du -h "$work/large.xml" | cut -f1)):" large
line "$((formats * 2)) formats ($(du -h "$work/double.xml" | cut -f1)):" double
echo "   ratio $((formats * 2)) / $formats formats: wall $(ratio "${WALL[double]}" "${WALL[large]}"), processor $(ratio "${CPU[double]}" "${CPU[large]}")"
