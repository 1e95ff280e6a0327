# cmake -DBATCH=kirune-batch -DDIR=directory -P good_checkpoint.cmake renders
# one worker's two passes from seed 0 with a checkpoint, DIR/good.ck, for the
# refusal and merge cases to damage copies of. The old one goes first, so a
# render that fails leaves nothing behind for a case to take for it.
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
execute_process(COMMAND "${BATCH}" --workers 1 --passes 2 --checkpoint "${DIR}/good.ck"
  --dir "${DIR}" RESULT_VARIABLE status TIMEOUT 600)
if(NOT status EQUAL 0)
  file(REMOVE_RECURSE "${DIR}")
  message(FATAL_ERROR "kirune-batch --workers 1 --passes 2 --checkpoint ended with: ${status}")
endif()
if(NOT EXISTS "${DIR}/good.ck")
  message(FATAL_ERROR "kirune-batch wrote no good.ck into ${DIR}")
endif()
