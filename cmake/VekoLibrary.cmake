function(veko_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers)
endfunction()

# veko_library(<folder> [DEPS <targets>...] [FAST <files>...]): the library veko_<folder> from every .cpp below
# src/<folder> (an empty one while the folder has no source yet).
#
# Layers depend one way. A veko library may depend only on veko libraries declared before it, so the
# dependencies cannot form a cycle, and it sees only the headers of its own folder and of the folders below
# it: its include root (build/include_roots/<folder>) links those folders and no others, so including a
# header of a higher layer fails to compile. Targets that link the library get the same root.
#
# FAST lists the sources (relative to src/<folder>) that hold inner loops; they are built with -O3, which GCC
# needs to vectorise them.
function(veko_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;FAST" ${ARGN})
  set(target veko_${folder})
  set(layers ${folder})
  foreach(dep IN LISTS ARG_DEPS)
    if(dep MATCHES "^veko_(.+)$")
      if(NOT TARGET ${dep})
        message(FATAL_ERROR "${target} depends on ${dep}, which is not declared below it")
      endif()
      get_property(below GLOBAL PROPERTY VEKO_LAYERS_${CMAKE_MATCH_1})
      list(APPEND layers ${below})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES layers)
  set_property(GLOBAL PROPERTY VEKO_LAYERS_${folder} ${layers})
  string(REPLACE ";" "," visible "${layers}")
  set_property(GLOBAL APPEND PROPERTY VEKO_LIBRARY_LAYERS "${folder}=${visible}")

  set(root ${PROJECT_BINARY_DIR}/include_roots/${folder})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(layer IN LISTS layers)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${layer} ${root}/${layer} SYMBOLIC)
  endforeach()

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/empty_${folder}.cpp)
    file(WRITE ${stub} "// ${folder} has no source yet\n")
    set(sources ${stub})
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  veko_warnings(${target})
  foreach(file IN LISTS ARG_FAST)
    set(path ${PROJECT_SOURCE_DIR}/src/${folder}/${file})
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "${target}: no source ${file} to build with -O3")
    endif()
    set_source_files_properties(${path} PROPERTIES COMPILE_OPTIONS "-O3")
  endforeach()
endfunction()

# veko_lowest_layer(<what> <name> <table-var> <out-var>): the layer that <name> is listed with in the
# table of "name=layer" entries; stops the configure step when the table has no entry for it, so every
# test folder and benchmark states the lowest library it needs.
function(veko_lowest_layer what name table out)
  set(layer "")
  foreach(entry IN LISTS ${table})
    if(entry MATCHES "^${name}=(.+)$")
      set(layer ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT layer)
    message(FATAL_ERROR "${what}: add the lowest library it needs to ${table}")
  endif()
  set(${out} ${layer} PARENT_SCOPE)
endfunction()
