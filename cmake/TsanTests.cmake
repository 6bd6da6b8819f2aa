# The tests that run the plug-ins from several threads at once carry the
# label tsan: scripts/test runs them again in a ThreadSanitizer build, which
# builds only the target tsan_tests (the executables named here).
#
# mv_tsan_tests(<test executable> <regex>...): the executable's discovered
# tests whose names match one of the regular expressions get the label.
# Included from the root after every folder, since the executables must
# exist; the label is set when ctest reads the discovered names.
add_custom_target(tsan_tests)

function(mv_tsan_tests exe)
  if(NOT TARGET ${exe})
    return()
  endif()
  string(JOIN "|" regex ${ARGN})
  get_target_property(dir ${exe} SOURCE_DIR)
  get_target_property(bin ${exe} BINARY_DIR)
  set(file "${bin}/${exe}_tsan_label.cmake")
  # The discovered names are in ${exe}_TESTS once the discovery's include ran.
  file(WRITE "${file}"
       "foreach(name IN LISTS ${exe}_TESTS)\n"
       "  if(name MATCHES [==[${regex}]==])\n"
       "    set_tests_properties(\"\${name}\" PROPERTIES LABELS tsan)\n"
       "  endif()\n"
       "endforeach()\n")
  set_property(DIRECTORY "${dir}" APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
  add_dependencies(tsan_tests ${exe})
endfunction()

# The sampler from several threads: saves, restores and program changes beside
# the render (its preparer thread readying a performance's units beside the
# blocks too), editing and undo beside it, the recorder beside the idle task.
mv_tsan_tests(zelvic_plugin_tests "^ZelvicThreads\\.")
mv_tsan_tests(zelvic_engine_tests
              "^ZelvicThreads\\."
              "^DisplayRecords\\.ReadsWhileAnotherThread"
              "^StateChunkTest\\.(SaveWritesWithTheEngineMutexFree|SnapshotInStepsStartsAgain|RestoreFillsSamplesBeside|ProgramsReadSideBySide|ProgramDocumentsReadAsInTheChunksOrder|RestoresKeepNoParsers)"
              "^Process\\.(AProgramChangeInTheBlockWaitsForNoParameterMutex|AProgramChangeToAPerformanceNotPreparedSoundsAtOnceAndIsMadeReadyAside|ProgramChangesFromMidiSoundAtOnceAndTheirDelaysComeInAside)$"
              "^Zelvic\\.AssignableParametersWrapSlotAndEffectValues$")
mv_tsan_tests(zelvic_ui_tests
              "^SnapshotThreads\\."
              "^SnapshotVoices\\."
              "^SnapshotEdge\\.UndoAndRedoTell"
              "^VoiceRelease\\."
              "^Audition\\.ARestartWaitsForTheRelease"
              "^GroupCommands\\.NewGroupsAndSplitsAreTold"
              "^PreviewThreads\\."
              "^InEditor\\.RecorderThreads"
              "^Setup\\.OutputSwitches"
              "^Controllers\\.SixteenRows"
              "^EditorWindow\\.(ARestoreWithTheEditorOpenSilencesOneBlockAtMost|ABlockWhileTheEditorFollowsARestoreHearsItsNote|TheOldSetOutlivesTheEditorsItemsUntilItsIdle)$"
              "^EditorThreads\\.")
# The plug-in layer's marked holds, names built in steps and sample pages let
# go on two threads; its editor idle pumping the window layer.
mv_tsan_tests(mvplug_tests
              "^AudioPlugin\\.TheAudioThreadWaitsOnlyForAHoldMarkedShort"
              "^Glue\\.(AStaleNamesBuildThatSawAChange|EditorIdleCallsPumpTheWindowLayer)"
              "^SampleArena\\.Batches")
# The XML layer's readers sharing one locked schema cache.
mv_tsan_tests(sys_xml_tests "^SysXmlThreads\\.")
# The synthesizer: its saves and restores beside blocks, its editor fed from
# other threads and beside automation, program changes and restores, and
# patch loads beside the render.
mv_tsan_tests(velisa_engine_tests "^VelisaThreads\\.")
mv_tsan_tests(velisa_editor_tests "^EditorIdle\\." "^LibraryLock\\." "^EditorThreads\\.")
# The multi-effect's editor beside automation, program changes and restores.
mv_tsan_tests(tambrel_core_tests "^TambrelEditorThreads\\.")
