-- Strings and comments keep %, for ... in, [[ and everything else.
local a = "100% for k, v in t do %x end"
local b = 'it\'s' -- a comment with %x and for k, v in t do
print(a)
print(b)
--[[ not a long comment in 4.0: just this line
print("after the comment")
local long = [[first
  second [[nested]] "quotes" 'single' \n not an escape
third]]
print(long)
print([[
starts with a newline]])
print(strlen("\65\066\0067"), "tab\there", "back\\slash", "q\"uote")
print("line\
continued")
print(strlen([[a
b]]))

-- true and false are plain names in 4.0.
local true = 1
false = "f"
print(true, false)
local t = {true = "yes"}
t.false = "no"
print(t.true, t["false"])
function t.true(x) return x end
print(t.true(7))

-- A call whose arguments start on the next line.
print
("next line")

-- Vararg functions get arg with n.
function va(first, ...)
  return first, arg.n, arg[1], arg[2]
end
print(va(1))
print(va(1, 2, 3))
function count(...) return arg.n end
print(count(), count(nil, nil))

-- The until condition does not see the locals of the body.
x = "global"
local tries = 0
repeat
  local x = nil
  tries = tries + 1
until x == "global" or tries > 5
print(tries)

-- Numbers.
print(1e2, .5, 3., 2.5e-1, 10 / 4, 7 - -2, - 2 ^ 2)
