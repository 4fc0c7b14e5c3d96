# What `cmake --install` puts under the prefix: the program and the player in bin, the website
# templates, the help page and the README under share, and a desktop launcher with its icon in the hicolor
# theme (rendered from the program's own icon at each size when the project is built).
install(TARGETS kelvara-player RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/templates/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvara/templates)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kelvara)
install(FILES ${PROJECT_SOURCE_DIR}/resources/kelvara.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/art/icon-128.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME kelvara.svg)

set(kelvara_icon_sizes 16 24 32 48 64 128 256)
set(kelvara_icons)
foreach(size IN LISTS kelvara_icon_sizes)
  set(icon ${CMAKE_BINARY_DIR}/icons/${size}/kelvara.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:kelvara-devtool> icon 128 ${size} ${icon}
    DEPENDS kelvara-devtool ${PROJECT_SOURCE_DIR}/resources/art/icon-128.svg
    COMMENT "Rendering the ${size} pixel launcher icon" VERBATIM)
  list(APPEND kelvara_icons ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(kelvara_icons ALL DEPENDS ${kelvara_icons})

# The user's help page: installed under share/kelvara/help, and copied beside the program and
# the test programs in the build tree, where the program looks for it first
# (utilities/ui/HelpPage.h).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvara/help)
kelvara_copy_beside_programs(kelvara_help ${PROJECT_SOURCE_DIR}/resources/help help shell tests)
add_dependencies(kelvara kelvara_help)

# The tests that open the page find it beside their programs; those are made after this file.
function(kelvara_tests_need_help)
  foreach(test_program IN ITEMS kelvara_tests_shell kelvara_tests_forms)
    if(TARGET ${test_program})
      add_dependencies(${test_program} kelvara_help)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kelvara_tests_need_help)
