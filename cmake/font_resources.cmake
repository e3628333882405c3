# The interface fonts, linked in as FONTS 136-139. The files come from
# Debian's font packages at build time and are never kept in the repository:
# Noto Sans (fonts-noto-core) stands in for the Chinese sans pair, since it
# covers Vietnamese, and Loma (fonts-tlwg-loma-ttf) is the Thai pair itself.
include(${CMAKE_SOURCE_DIR}/cmake/embed.cmake)

function(launcher_find_font var file package)
  find_file(${var} ${file}
    PATHS /usr/share/fonts/truetype/noto /usr/share/fonts/truetype/tlwg
    NO_DEFAULT_PATH)
  if(NOT ${var})
    message(FATAL_ERROR "Font ${file} not found: install the Debian package ${package} (scripts/setup)")
  endif()
endfunction()

launcher_find_font(LAUNCHER_FONT_SANS_REGULAR NotoSans-Regular.ttf fonts-noto-core)
launcher_find_font(LAUNCHER_FONT_SANS_BOLD NotoSans-Bold.ttf fonts-noto-core)
launcher_find_font(LAUNCHER_FONT_THAI_REGULAR Loma.ttf fonts-tlwg-loma-ttf)
launcher_find_font(LAUNCHER_FONT_THAI_BOLD Loma-Bold.ttf fonts-tlwg-loma-ttf)

# Ids as the font tables expect them: the regular face is 137, the bold 136.
set(font_sources)
launcher_embed(font_sources FONTS 137 ${LAUNCHER_FONT_SANS_REGULAR} launcher_font_sans_regular)
launcher_embed(font_sources FONTS 136 ${LAUNCHER_FONT_SANS_BOLD} launcher_font_sans_bold)
launcher_embed(font_sources FONTS 138 ${LAUNCHER_FONT_THAI_REGULAR} launcher_font_thai_regular)
launcher_embed(font_sources FONTS 139 ${LAUNCHER_FONT_THAI_BOLD} launcher_font_thai_bold)
add_library(launcher_font_resources OBJECT ${font_sources})
target_link_libraries(launcher_font_resources PUBLIC platform)
