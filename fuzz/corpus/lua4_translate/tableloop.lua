-- for k, v in t: every pair of the table, once.
t = {10, 20, 30; x = "a", y = "b"}
keys = {}
for k, v in t do
  tinsert(keys, tostring(k) .. "=" .. tostring(v))
end
sort(keys)
for i = 1, getn(keys) do print(keys[i]) end

-- The table is evaluated once; the loop variables are local to the loop.
k = "global k"
local count = 0
for k, v in {a = 1, b = 2, c = 3} do count = count + v end
print(count, k)

-- Nested loops and break.
local m = {{1, 2}, {3, 4}}
local sum = 0
for i, row in m do
  for j, v in row do
    if v == 4 then break end
    sum = sum + v
  end
end
print(sum)

-- An empty table runs no iteration.
local ran = nil
for k, v in {} do ran = 1 end
print(ran)

-- Numeric loops with steps.
local s = ""
for i = 10, 1, -3 do s = s .. i .. " " end
print(s)
for i = 1, 0 do print("never") end

-- The words of the loop inside strings and comments stay as they are.
-- for k, v in t do
print("for k, v in t do")
