# Sourced by the scripts that run jobs side by side (tools/lint-run.sh, tools/fuzz.sh): at most
# one job per core at once.
#   pool_start KEY COMMAND...   starts COMMAND in the background, once a place is free; the
#                               call's redirections are the job's
#   pool_wait                   waits for every job started
#   pool_status[KEY]            a job's exit status, once it has ended
declare -A pool_status=()
declare -A pool_key_of_pid=()
pool_jobs=$(nproc)

# Waits for one of the running jobs and keeps its exit status.
pool_reap() {
    local pid status=0
    wait -n -p pid "${!pool_key_of_pid[@]}" || status=$?
    pool_status[${pool_key_of_pid[$pid]}]=$status
    unset "pool_key_of_pid[$pid]"
}

pool_start() {
    local key=$1
    shift
    if ((${#pool_key_of_pid[@]} >= pool_jobs)); then pool_reap; fi
    "$@" &
    pool_key_of_pid[$!]=$key
}

pool_wait() {
    while ((${#pool_key_of_pid[@]} > 0)); do pool_reap; done
}
