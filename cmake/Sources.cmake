# Source collection: every .cpp below a top folder, filtered by KELVANE_AREAS.

# True when `path` (relative to the project) lies in one of the selected areas.
function(kelvane_in_areas path out)
  if(NOT KELVANE_AREAS)
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  foreach(area IN LISTS KELVANE_AREAS)
    string(REGEX REPLACE "/+$" "" area "${area}")
    if(path STREQUAL area OR path MATCHES "^${area}/")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

function(kelvane_collect_sources out top)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${top}/*.cpp)
  set(result "")
  foreach(f IN LISTS all)
    kelvane_in_areas("${f}" keep)
    if(keep)
      list(APPEND result ${PROJECT_SOURCE_DIR}/${f})
      # Single-header libraries are compiled in files named *_impl.cpp; their warnings are not ours, and
      # their integer arithmetic may overflow, which -fwrapv makes defined.
      if(f MATCHES "_impl\\.cpp$")
        set_source_files_properties(${PROJECT_SOURCE_DIR}/${f} PROPERTIES COMPILE_OPTIONS "-w;-fwrapv")
      endif()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
