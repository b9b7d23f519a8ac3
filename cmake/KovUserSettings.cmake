# The settings of the user's environment that no test may see (read by
# KovTestEnvironment.cmake, and built into the tests' main for test programs
# started by hand): where the user's registry, shared areas, print folder and
# data folder are, the printer and the sound output, and every setting that
# changes what the programs reach (card, ports, reboot, browser, the
# benchmarks' Free Pascal).
set(kov_user_settings
  KOV_REGISTRY_FILE KOV_SHM_PREFIX KOV_PRINT_DIR KOV_PRINTER XDG_CONFIG_HOME XDG_DATA_HOME LPDEST PRINTER
  KOV_CARD KOV_SIM_BUS KOV_SIM_LOG KOV_SYSFS_PCI KOV_PORTS KOV_WHEEL_LINES KOV_FORM_SNAPSHOTS KOV_SPEECH_WAV
  KOV_BROWSER KOV_BROWSER_HOME KOV_BROWSER_SEARCH KOV_ALLOW_REBOOT KOV_RUN_SECONDS KOV_SCREENSHOT KOV_AUDIO_SINK
  KOV_PPC386)
# Sound goes nowhere, in real time.
set(kov_test_audio_sink "fakesink sync=true")
