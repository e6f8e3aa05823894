# install.cmake: what "cmake --install" puts under the prefix: the game and
# tools in bin/, "gamedata.dat" in share/karuvesta/, the desktop entry and
# icon, the kvpack man page, and the README with the licences of the fonts the assets come from.
include(GNUInstallDirs)

if(NOT KV_WINDOWS)
  foreach(program karuvesta kvpack kvasset kvscene)
    if(TARGET ${program})
      install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
  endforeach()
  if(TARGET gamedata)
    install(FILES ${CMAKE_BINARY_DIR}/bin/gamedata.dat DESTINATION ${CMAKE_INSTALL_DATADIR}/karuvesta)
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/karuvesta.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 64 128)
    install(FILES ${CMAKE_SOURCE_DIR}/assets/icon/karuvesta-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME karuvesta.png)
  endforeach()
  if(TARGET kvpack)
    install(FILES ${CMAKE_SOURCE_DIR}/docs/kvpack.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/licences/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/licences)
endif()
