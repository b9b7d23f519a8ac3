# Read by CTest before it runs the tests of a folder: every test runs under
# the test runner's mark (KOV_TEST) and without the user's own settings
# (KovUserSettings.cmake), whatever the environment of the run holds, so that
# no test reads or writes the user's registry, shared areas, print folder or
# data folder. A program under KOV_TEST that is given none of these makes
# folders and areas of its own; what a test sets itself (its ENVIRONMENT)
# still applies.
include(${CMAKE_CURRENT_LIST_DIR}/KovUserSettings.cmake)
foreach(setting IN LISTS kov_user_settings)
  unset(ENV{${setting}})
endforeach()
# Nor the user's display: a test that shows windows makes a virtual one
# (a test program started by hand keeps it, to run under xvfb-run).
unset(ENV{DISPLAY})
set(ENV{KOV_TEST} 1)
set(ENV{KOV_AUDIO_SINK} "${kov_test_audio_sink}")
