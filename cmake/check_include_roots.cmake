# Checks that every veko library's include root holds exactly the layers it may use: for each library and
# each layer folder, one header of that folder is preprocessed with only the library's include root. It must
# be found when the layer is the library's own or one below it, and must not be found otherwise.
#
# Run as: cmake -DCXX=<compiler> -DSOURCE_DIR=<src> -DROOTS_DIR=<build/include_roots> -DLAYERS=<a=b;c...>
#   -P check_include_roots.cmake, where LAYERS lists "library=layer,layer,..." for each library.

set(failures 0)
file(GLOB folders LIST_DIRECTORIES true ${SOURCE_DIR}/*)
foreach(entry IN LISTS LAYERS)
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 library)
  list(GET parts 1 visible)
  string(REPLACE "," ";" visible "${visible}")
  foreach(folder IN LISTS folders)
    get_filename_component(layer ${folder} NAME)
    file(GLOB headers ${folder}/*.hpp)
    if(NOT headers)
      continue()
    endif()
    list(GET headers 0 header)
    get_filename_component(header ${header} NAME)
    set(probe ${CMAKE_CURRENT_BINARY_DIR}/include_probe_${library}_${layer}.cpp)
    file(WRITE ${probe} "#include \"${layer}/${header}\"\n")
    execute_process(COMMAND ${CXX} -std=c++20 -E -o /dev/null -I${ROOTS_DIR}/${library} ${probe}
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    file(REMOVE ${probe})
    list(FIND visible ${layer} at)
    if(at GREATER_EQUAL 0 AND NOT status EQUAL 0)
      message(SEND_ERROR "veko_${library} cannot include ${layer}/${header}, a header of its own or a lower layer")
      math(EXPR failures "${failures} + 1")
    elseif(at LESS 0 AND status EQUAL 0)
      message(SEND_ERROR "veko_${library} can include ${layer}/${header}, a header of a higher layer")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include-root faults")
endif()
