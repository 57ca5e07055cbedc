# The program's data folder, laid out beside the executable (where the framework looks for it): the two
# interface fonts copied from the system's JetBrains Mono, the icon atlas and the cursor drawn by
# scripts/make_start_images.py, and the example themes. None of it is kept in the repository.

# The system's Python, which has Debian's pycairo (a python3 earlier on PATH may not).
find_program(KELVANE_DATA_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT KELVANE_DATA_PYTHON)
  find_program(KELVANE_DATA_PYTHON NAMES python3 REQUIRED)
endif()
find_path(KELVANE_FONT_DIR JetBrainsMono-Thin.ttf
  PATHS /usr/share/fonts/truetype/jetbrains-mono /usr/share/fonts/truetype /usr/share/fonts
  PATH_SUFFIXES jetbrains-mono NO_DEFAULT_PATH)
if(NOT KELVANE_FONT_DIR)
  message(FATAL_ERROR "JetBrainsMono-Thin.ttf not found: install fonts-jetbrains-mono (scripts/bootstrap.sh)")
endif()

# kelvane_data_folder(target folder): a target that fills `folder` and is built before `target`.
function(kelvane_data_folder target folder)
  set(images ${folder}/kelvane-entity-icons.png ${folder}/kelvane-cursor.png)
  set(generator ${PROJECT_SOURCE_DIR}/scripts/make_start_images.py)
  add_custom_command(OUTPUT ${images}
    COMMAND ${KELVANE_DATA_PYTHON} ${generator} ${folder}
    DEPENDS ${generator}
    COMMENT "Drawing the icon atlas and the cursor")

  set(copied "")
  foreach(font JetBrainsMono-Thin.ttf JetBrainsMono-ThinItalic.ttf)
    add_custom_command(OUTPUT ${folder}/${font}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KELVANE_FONT_DIR}/${font} ${folder}/${font}
      DEPENDS ${KELVANE_FONT_DIR}/${font})
    list(APPEND copied ${folder}/${font})
  endforeach()

  file(GLOB themes CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/themes/*.json)
  foreach(theme IN LISTS themes)
    get_filename_component(name ${theme} NAME)
    add_custom_command(OUTPUT ${folder}/themes/${name}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${theme} ${folder}/themes/${name}
      DEPENDS ${theme})
    list(APPEND copied ${folder}/themes/${name})
  endforeach()

  add_custom_target(${target}_data ALL DEPENDS ${images} ${copied})
  add_dependencies(${target} ${target}_data)
endfunction()
