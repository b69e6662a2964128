-- Lua 4.0 has no boolean type: comparisons and not give 1 or nil.
x = 1 < 2
y = 2 < 1
print(x, y, type(x), type(y))
print(not nil, not 1, not not 5)
print(1 == 1, "a" ~= "a", "a" < "b", 3 >= 4, 3 <= 3)
print(nil == nil, {} == {}, x == 1)

-- Stored in tables and passed to functions.
local t = {1 > 0, 0 > 1}
print(t[1], t[2], getn(t))
function flag(v) return v end
print(flag(3 > 2), flag(not 3))

-- Tests do not change.
if 1 < 2 then print("yes") end
if not (1 > 2) then print("yes again") end
local n = 0
while n < 3 do n = n + 1 end
print(n)

-- and and or: one priority, grouped from the left.
print(nil or 1 and 2)      -- (nil or 1) and 2
print(1 or nil and nil)    -- (1 or nil) and nil
print(1 and nil or 3)
print(1 < 2 and "small" or "big")
print(2 < 1 or 5 > 4)

-- Comparisons of comparisons.
print(1 == 1 == 1, (1 < 2) == (2 < 3), (1 < 2) == (3 < 2))
print(not 1 == nil)        -- (not 1) == nil

-- Arithmetic with flags.
print((1 < 2) + 1)
print("flag: " .. (2 > 1))
