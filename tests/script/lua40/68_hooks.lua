-- hooks: taken by a function when it starts; lines as 4.0's instructions give them
lines = {}
events = {}
function show(title, t)
  local s = title .. ":"
  for i = 1, getn(t) do s = s .. " " .. t[i] end
  print(s)
end
function record(l) tinsert(lines, l) end
function note(e) tinsert(events, e) end

-- set in the main chunk: no line of the main chunk
setlinehook(record)
x = 1
y = 2
setlinehook()
show("main", lines)

function loop()
  local s = 0
  for i = 1, 3 do
    s = s + i
  end
  return s
end
function oneline()
  local s = 0
  for i = 1, 3 do s = s + i end
  return s
end
function walk(t)
  local n = 0
  for k, v in t do
    n = n + v
  end
  return n
end
function spread()
  local m = max(
    strlen("a"),
    strlen("bc")
  )
  return m
end
lines = {}
setlinehook(record) loop() oneline() walk({1, 2}) walk({}) spread() setlinehook()
show("called", lines)

-- set inside a function: from the next call on, not for the rest of the function
function inner()
  local c = 3
end
function outer()
  setlinehook(record)
  local a = 1
  inner()
  local b = 2
  setlinehook()
end
lines = {}
outer()
show("inside", lines)

-- the call hook: not for the return of the call that sets it, nor for that of the call
-- that removes it
function f() return 1 end
setcallhook(note)
f()
setcallhook()
show("events", events)

-- a hook removed while a function runs: that function calls nothing more
function removes()
  setlinehook()
  local z = 1
end
lines = {}
setlinehook(record) removes() setlinehook()
show("removed", lines)
