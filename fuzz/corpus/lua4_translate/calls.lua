-- call: arguments from a table, results as the function gives them.
function sum3(a, b, c) return a + b + c, "done" end
print(call(sum3, {1, 2, 3}))
print(call(sum3, {1, 2, 3; n = 2}, "x", function(m) end))

-- An error handler stands in for _ERRORMESSAGE; with "x" the call gives nil.
local seen = {}
local r = call(function() error("boom") end, {}, "x", function(msg) tinsert(%seen, msg) end)
print(r, seen[1])
r = call(function() local x = nil; return x.field end, {}, "x", function(msg) tinsert(%seen, msg) end)
print(r, seen[2])

-- Without "x" the error goes on to the caller's protected call.
SEEN = seen
local outer = call(function()
  call(function() error("inner") end, {}, "", function(m) tinsert(SEEN, "inner handler: " .. m) end)
  return "not reached"
end, {}, "x", function(m) tinsert(SEEN, "outer handler") end)
print(outer, seen[3], seen[4])

-- dostring: results, a value when there are none, nil and the kind of error.
print(dostring("return 1, 2"))
print(type(dostring("local a = 1")))
_ERRORMESSAGE = function(m) print("handler: " .. m) end
print(dostring("error('run')"))
print(dostring("x = = 1"))
print(dostring("return 1 +", "=named"))
print(dostring("local t = {} return t.a.b"))

-- error messages keep their text.
print(dostring("error('100% of it')"))
print(call(error, {"plain"}, "x", function(m) print("got " .. m) end))
print(dostring("assert(nil, 'checked')"))

-- dofile of a missing file.
print(dofile("no/such/file.lua"))
