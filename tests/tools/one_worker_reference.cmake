# cmake -DBATCH=kirune-batch -DDIR=directory -DPASSES=n -P one_worker_reference.cmake
# renders one worker's snapshots of n passes into the directory, for the
# many-worker tests to compare with. The old ones go first, so a render that
# fails leaves nothing behind for a test to take for the reference.
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
execute_process(COMMAND "${BATCH}" --passes ${PASSES} --workers 1 --dir "${DIR}"
  RESULT_VARIABLE status TIMEOUT 600)
if(NOT status EQUAL 0)
  file(REMOVE_RECURSE "${DIR}")
  message(FATAL_ERROR "kirune-batch --workers 1 --passes ${PASSES} ended with: ${status}")
endif()
if(NOT EXISTS "${DIR}/${PASSES}.bmp")
  message(FATAL_ERROR "kirune-batch wrote no ${PASSES}.bmp into ${DIR}")
endif()
