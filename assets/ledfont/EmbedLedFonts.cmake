# Compiles the LED font bitmaps into a library, so the program needs no
# files beside it: each PNG becomes a byte array in a generated source,
# decoded at run time by LEDFont.cpp. Re-run by CMake when a PNG changes.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ZtEmbedFiles.cmake)

function(zt_embed_led_fonts target)
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  # In the order of TMMLEDFontSize.
  zt_embed_files(${target} ${CMAKE_CURRENT_BINARY_DIR}/LEDFontData.cpp
                 "displays/LEDFontData.h" zt::ledfont_data
                 ${dir}/FONT_11X13.png ${dir}/FONT_16X20.png ${dir}/FONT_11X13_BOLD.png)
endfunction()
