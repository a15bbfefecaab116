# The kit's fonts are compiled into the application library, so text never depends on what a
# machine has installed. Inter comes from Debian's fonts-inter; Geist Mono and the Lucide icon
# font come from the pinned npm packages that scripts/setup installs into .cache/fonts.

set(TOVRIL_FONT_PACKAGES "${CMAKE_SOURCE_DIR}/.cache/fonts/node_modules" CACHE PATH
  "Folder holding the npm packages geist and lucide-static")
find_path(TOVRIL_INTER_DIR Inter-Regular.otf
  PATHS /usr/share/fonts/opentype/inter /usr/share/fonts/truetype/inter
  NO_DEFAULT_PATH)
set(_tovril_mono_dir "${TOVRIL_FONT_PACKAGES}/geist/dist/fonts/geist-mono")
set(_tovril_lucide "${TOVRIL_FONT_PACKAGES}/lucide-static/font/lucide.ttf")

set(_tovril_fonts)
foreach(weight Thin ExtraLight Light Regular Medium SemiBold Bold ExtraBold Black)
  list(APPEND _tovril_fonts "${TOVRIL_INTER_DIR}/Inter-${weight}.otf")
  if(weight STREQUAL "Regular")
    list(APPEND _tovril_fonts "${TOVRIL_INTER_DIR}/Inter-Italic.otf")
  else()
    list(APPEND _tovril_fonts "${TOVRIL_INTER_DIR}/Inter-${weight}Italic.otf")
  endif()
endforeach()
foreach(weight Thin UltraLight Light Regular Medium SemiBold Bold Black UltraBlack Italic)
  list(APPEND _tovril_fonts "${_tovril_mono_dir}/GeistMono-${weight}.ttf")
endforeach()
list(APPEND _tovril_fonts "${_tovril_lucide}")

foreach(font IN LISTS _tovril_fonts)
  if(NOT EXISTS "${font}")
    message(FATAL_ERROR "Font file ${font} is missing. Run ./scripts/setup: it installs "
      "fonts-inter and the pinned font packages into .cache/fonts.")
  endif()
  get_filename_component(name "${font}" NAME)
  set_source_files_properties("${font}" PROPERTIES QT_RESOURCE_ALIAS "${name}")
endforeach()

# BIG_RESOURCES embeds the ~7 MB of fonts as object data instead of a generated C++ array.
# Uncompressed, the kit registers each face from the library's own bytes without a copy.
qt_add_resources(app tovril_fonts
  PREFIX "/tovril/fonts"
  BIG_RESOURCES
  OPTIONS --no-compress
  FILES ${_tovril_fonts})
