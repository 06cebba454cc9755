-- GET with the bearer token, each connection pausing between requests so 50 connections
-- together ask about 1,000 times a second (wrk measures each answer's latency as usual).
function init(args)
  token = args[1]
  pause_ms = tonumber(args[2])
end

function request()
  return wrk.format("GET", nil, {["Authorization"] = "Bearer " .. token})
end

function delay()
  return pause_ms
end
