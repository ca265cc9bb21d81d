# A fault for the failsafe, included by a commit of a scratch clone: every
# configure of it starts a job that leaves the release's session and
# environment and would run for ten minutes, which the release must end
# however it is stopped.
execute_process(COMMAND setsid -f env -i sleep 600
  INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
