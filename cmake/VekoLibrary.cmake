function(veko_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers)
endfunction()

# veko_library(<folder> [DEPS <targets>...]): the library veko_<folder> from every .cpp below src/<folder>
# (an empty one while the folder has no source yet; the libraries reference each other, which CMake allows
# only between static libraries). Files named *_hot.cpp hold inner loops and are
# built with -O3, which GCC needs to vectorise them.
function(veko_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  set(target veko_${folder})
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/empty_${folder}.cpp)
    file(WRITE ${stub} "// ${folder} has no source yet\n")
    set(sources ${stub})
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  veko_warnings(${target})
  foreach(src IN LISTS sources)
    if(src MATCHES "_hot\\.cpp$" OR src MATCHES "/io/png_filter\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-O3")
    endif()
  endforeach()
endfunction()
