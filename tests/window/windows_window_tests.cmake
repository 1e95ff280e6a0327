# The Windows build's kirune.exe under the emulator (Wine), on the same
# display and driven by the same cases as the Linux window, with the
# platform's own expectations where it differs (the system menu). The close
# request and the icon's picture come from the Linux build beside it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(windows_window_environment
  "KIRUNE=$<TARGET_FILE:kirune>"
  "KIRUNE_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
  "KIRUNE_PLATFORM=windows"
  "SEND_CLOSE=${KIRUNE_HOST_BUILD}/tests/window/send_close"
  "ICON_PNG=${KIRUNE_HOST_BUILD}/app/icons/32/kirune.png"
  "LC_ALL=C.UTF-8"
  "PYTHONDONTWRITEBYTECODE=1")

function(kirune_windows_window_test name)
  add_test(NAME window.windows.${name}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/kirune_window_test.py ${ARGN})
  set_tests_properties(window.windows.${name} PROPERTIES
    LABELS window
    RESOURCE_LOCK x_display
    TIMEOUT 300
    SKIP_RETURN_CODE 77
    ENVIRONMENT "${windows_window_environment}")
endfunction()

kirune_windows_window_test(idle_window idle-window)
kirune_windows_window_test(render_counts render-counts)
kirune_windows_window_test(preview_matches_snapshot preview-matches-snapshot)
kirune_windows_window_test(window_menu_about window-menu-about)
kirune_windows_window_test(second_render second-render)
kirune_windows_window_test(minimised_while_rendering minimised-while-rendering)
kirune_windows_window_test(about_box_keys about-box-keys)
foreach(how close-box OK Cancel)
  kirune_windows_window_test(stop_while_rendering_${how} stop-while-rendering ${how})
  kirune_windows_window_test(render_after_stop_${how} render-after-stop ${how})
endforeach()
kirune_windows_window_test(enter_ends_idle_dialog keys-end-idle-dialog Return)
kirune_windows_window_test(escape_ends_idle_dialog keys-end-idle-dialog Escape)
kirune_windows_window_test(tab_moves_focus tab-moves-focus)
kirune_windows_window_test(keys_ignored_while_rendering keys-ignored-while-rendering)
# Not here: the cases that resize the window or maximise it from outside
# (Wine takes no resize from outside without a window manager), those that
# open the Linux window's right-click menu, and the told snapshot failure,
# whose message names the directory the Windows way (Z:\...).
