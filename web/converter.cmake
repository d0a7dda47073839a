# The converter of the web page: kolvane's own sources compiled to
# WebAssembly by emscripten (emcmake cmake; see scripts/serve-web.sh). The
# browser decodes the pictures, so the file readers (and libpng, libjpeg)
# stay out; so do the helper threads and the large-page allocation, which a
# single-threaded WebAssembly build replaces (web/src/platform.cpp).
list(FILTER KOLVANE_SOURCES EXCLUDE REGEX
     ".*/src/(io/(png_reader|jpeg_reader|picture_reader)|core/(run_conversion|helper_thread|zeroed_memory))\\.cpp$")
list(APPEND KOLVANE_SOURCES ${CMAKE_SOURCE_DIR}/web/src/platform.cpp)

add_compile_options(-msimd128)
add_library(kolvane_lib STATIC ${KOLVANE_SOURCES})
target_include_directories(kolvane_lib PUBLIC ${CMAKE_SOURCE_DIR}/src)
include(${CMAKE_SOURCE_DIR}/src/displayer/displayer.cmake OPTIONAL)
include(${CMAKE_SOURCE_DIR}/src/pack/pack.cmake)

# kolvane.js + kolvane.wasm: a module factory (createKolvane) for the page's
# worker, which starts a fresh instance for every conversion, as the command
# line starts a fresh process.
add_executable(kolvane ${CMAKE_SOURCE_DIR}/web/src/web_entry.cpp)
target_link_libraries(kolvane PRIVATE kolvane_lib)
target_link_options(kolvane PRIVATE
  -sMODULARIZE=1 -sEXPORT_NAME=createKolvane -sENVIRONMENT=worker
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sEXPORTED_FUNCTIONS=_kolvane_convert_pixels,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=FS,stringToUTF8,lengthBytesUTF8)
