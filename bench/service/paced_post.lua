-- POST /api/v1/jobs/{id}/messages with a fresh Idempotency-Key per request, each connection
-- pausing between requests so that all of them together post at a steady rate.
local counter = 0
local threads = {}

function setup(thread)
  thread:set("tid", #threads)
  table.insert(threads, thread)
end

function init(args)
  path = args[1]
  token = args[2]
  pause_ms = tonumber(args[3])
end

function request()
  counter = counter + 1
  local headers = {
    ["Authorization"] = "Bearer " .. token,
    ["Content-Type"] = "application/json",
    ["Idempotency-Key"] = "paced-" .. tostring(tid) .. "-" .. tostring(counter),
  }
  return wrk.format("POST", path, headers, '{"body":"On I-25, about twenty minutes out."}')
end

function delay()
  return pause_ms
end
