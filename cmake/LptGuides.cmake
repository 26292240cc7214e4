# The operator's pages in the package, made at build time (included by
# LptPackage.cmake): the two guides and the check list of first runs as
# HTML pages, since Windows has no program for Markdown and XP's Notepad
# shows a file with LF line ends as one line; and the licence texts with
# CRLF line ends, for the same Notepad.
#
# pandoc renders each page from its Markdown in docs/, which stays the
# source; docs/html/guide.lua points the links between the pages at their
# HTML pages and gives the sections ASCII names, docs/html/guide.html4 is the
# page around the text: HTML 4.01 with its encoding named in a meta tag, a
# style sheet of its own and nothing else, so Internet Explorer 6 shows it.
# The pictures the pages show are copied beside them, under the same names.
# BUILDINFO.txt names pandoc's version: another version may write other HTML.
find_program(LPT_PANDOC pandoc REQUIRED)

set(LPT_GUIDE_PAGES GUIDE GUIDE.en WINDOWS)
set(lpt_guides_dir ${CMAKE_BINARY_DIR}/guides)
set(lpt_guides_outputs)
set(LPT_GUIDE_PICTURES)
foreach(page IN LISTS LPT_GUIDE_PAGES)
  set(source ${CMAKE_SOURCE_DIR}/docs/${page}.md)
  if(page STREQUAL "GUIDE")
    set(lang ru)
  else()
    set(lang en)
  endif()
  add_custom_command(
    OUTPUT ${lpt_guides_dir}/${page}.html
    COMMAND ${CMAKE_COMMAND} -E make_directory ${lpt_guides_dir}
    COMMAND ${LPT_PANDOC} --from=gfm --to=html4 --no-highlight
            --template=html/guide.html4 --lua-filter=html/guide.lua
            --metadata=lang:${lang} --output=${lpt_guides_dir}/${page}.html ${page}.md
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/docs
    DEPENDS ${source} ${CMAKE_SOURCE_DIR}/docs/html/guide.lua ${CMAKE_SOURCE_DIR}/docs/html/guide.html4
    COMMENT "Rendering ${page}.html"
    VERBATIM)
  list(APPEND lpt_guides_outputs ${lpt_guides_dir}/${page}.html)
  # The pictures a page shows, read again whenever it changes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(STRINGS ${source} lines REGEX "!\\[[^]]*\\]\\([^)]+\\)")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "!\\[[^]]*\\]\\([^)]+\\)" images "${line}")
    foreach(image IN LISTS images)
      string(REGEX REPLACE "^!\\[[^]]*\\]\\(([^) ]+).*$" "\\1" picture "${image}")
      list(APPEND LPT_GUIDE_PICTURES ${picture})
    endforeach()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES LPT_GUIDE_PICTURES)

foreach(text IN ITEMS LICENSE:LICENSE.txt docs/NOTICE.txt:NOTICE.txt)
  string(REPLACE ":" ";" pair "${text}")
  list(GET pair 0 source)
  list(GET pair 1 name)
  add_custom_command(
    OUTPUT ${lpt_guides_dir}/${name}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/${source} -DOUT=${lpt_guides_dir}/${name}
            -P ${CMAKE_SOURCE_DIR}/cmake/LptCrlf.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/${source} ${CMAKE_SOURCE_DIR}/cmake/LptCrlf.cmake
    COMMENT "Writing ${name} with CRLF line ends"
    VERBATIM)
  list(APPEND lpt_guides_outputs ${lpt_guides_dir}/${name})
endforeach()

add_custom_target(guides ALL DEPENDS ${lpt_guides_outputs})
install(FILES ${lpt_guides_outputs} DESTINATION .)
foreach(picture IN LISTS LPT_GUIDE_PICTURES)
  install(FILES ${CMAKE_SOURCE_DIR}/docs/${picture} DESTINATION .)
endforeach()
