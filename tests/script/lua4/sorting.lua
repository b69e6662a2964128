-- sort with no comparison function places numbers exactly as the same sort with `<' does:
-- ties of 0 and -0 and the places of NaN tell any other sequence of comparisons apart
local z = 0
local nz = -z
local nan = z / z
local cases = {
  {3, nz, 0, 1, z, nz, -1, 0, nz, 2, 0, nz},
  {5, nan, 1, 4, nan, 2, 3, 0, nz},
  {2, 1},
  {1, 2, 3, nz, 0},
  {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, nz, 0, nz, 0, nz, 0, nz, 1, 2, 3, 4, 5, 6},
}
local i = 1
while i <= 40 do cases[6] = cases[6] or {} cases[6][i] = mod(i * 17, 7) - 3 + (mod(i, 3) == 0 and nz or 0) i = i + 1 end
local text = function(t)
  local s, i = "", 1
  while i <= getn(t) do s = s .. tostring(t[i]) .. " " i = i + 1 end
  return s
end
local c = 1
while c <= getn(cases) do
  local a, b, i = {}, {}, 1
  while i <= getn(cases[c]) do a[i] = cases[c][i] b[i] = cases[c][i] i = i + 1 end
  sort(a)
  sort(b, function(x, y) return x < y end)
  print(c, text(a) == text(b) and "same" or text(a) .. "/ " .. text(b))
  c = c + 1
end
-- a string among numbers: the order of 4.0 and its message
local ok, e = call(sort, {{3, "x", 1}}, "x", function(m) print(m) end)
print(ok)
-- a comparator that does nothing but compare its two arguments sorts as any other function
-- does: the same places for ties of 0 and -0 and for NaN, the same failures of an order that
-- is not one (<= and >=: 4.0 runs off the list and compares nil, or finds the order invalid),
-- and a call hook sees it called as often
local shapes = {
  {function(x, y) return x < y end, function(x, y) local r = x < y return r end},
  {function(x, y) return x > y end, function(x, y) local r = x > y return r end},
  {function(x, y) return x <= y end, function(x, y) local r = x <= y return r end},
  {function(x, y) return x >= y end, function(x, y) local r = x >= y return r end},
  {function(x, y) return y < x end, function(x, y) local r = y < x return r end},
  {function(x, y) return y >= x end, function(x, y) local r = y >= x return r end},
}
cases[7] = {1, 1, 1, 1, 1, 1, 1}
cases[8] = {2, 1, 2, 1, 2, 1, 2, 1, 2}
local note = function(m) Message = m end
local sorted = function(t, f)
  local a, i = {}, 1
  while i <= getn(t) do a[i] = t[i] i = i + 1 end
  Message = nil
  call(sort, {a, f}, "x", %note)
  return %text(a) .. "/ " .. tostring(Message)
end
local s = 1
while s <= getn(shapes) do
  local c, same = 1, "same"
  while c <= getn(cases) do
    local a, b = sorted(cases[c], shapes[s][1]), sorted(cases[c], shapes[s][2])
    if a ~= b then same = same .. " | " .. c .. ": " .. a .. " against " .. b end
    c = c + 1
  end
  print("shape " .. s, same)
  s = s + 1
end
local count = function(event) if event == "call" then Calls = Calls + 1 end end
local hooked = function(f)
  Calls = 0
  local a = {5, 3, 8, 1, 9, 2}
  setcallhook(%count) sort(a, f) setcallhook()
  return Calls .. ": " .. %text(a)
end
print("hooked", hooked(shapes[1][1]), hooked(shapes[1][2]))
