# Finishes help2man's page of vidlet-convert:
#   cmake -DPAGE=<page> -P manpage.cmake
# help2man joins an option's lines into one paragraph, so the "e.g." line under a description
# would run on after it: it gets a line break of its own. And no word is hyphenated (.nh): an
# option's name split at a line's end ("--scal-ing") reads as another option.
file(READ "${PAGE}" _page)
string(REGEX REPLACE "\n(\\.TH [^\n]*\n)" "\n\\1.nh\n" _page "${_page}")
string(REGEX REPLACE "\ne\\.g\\. " "\n.br\ne.g. " _page "${_page}")
file(WRITE "${PAGE}" "${_page}")
