-- POST /api/v1/jobs/{id}/messages with a fresh Idempotency-Key per request, as the client sends it.
local counter = 0
local thread_id = 0
local threads = {}

function setup(thread)
  thread:set("tid", #threads)
  table.insert(threads, thread)
end

function init(args)
  path = args[1]
  token = args[2]
end

function request()
  counter = counter + 1
  local headers = {
    ["Authorization"] = "Bearer " .. token,
    ["Content-Type"] = "application/json",
    ["Idempotency-Key"] = "bench-" .. tostring(tid) .. "-" .. tostring(counter),
  }
  return wrk.format("POST", path, headers, '{"body":"On I-25, about twenty minutes out."}')
end
