-- Upvalues hold the value a variable had when the function was created.
a, b, c = 1, 2, 3

function f(x)
  local b = {}
  local g = function(a)
    local y
    p = a          -- the parameter
    q = c          -- the global
    r = %b         -- the frozen value of f's local b
    %b.x = 3       -- the table itself can change
    s = %c         -- the frozen value of the global c
    return p, q, r == %b, s
  end
  return g, b
end

local g, t = f(10)
c = 30
print(g(5))
print(t.x)

-- The value is taken when the closure is made, not when it runs.
function counter(n)
  local k = n
  local get = function() return %k end
  k = k + 100
  return get, k
end
local get, k = counter(1)
print(get(), k)

-- Several upvalues, and one closure per call.
function adder(x, y, z)
  return function(w) return %x + %y * %z + w end
end
local add1, add2 = adder(1, 2, 3), adder(10, 20, 30)
print(add1(0), add2(1))

-- Nested functions: each level takes from the level just outside it.
function outer(u)
  return function(v)
    local m = %u + v
    return function(w) return %m * w end
  end
end
print(outer(2)(3)(4))

-- A global upvalue keeps the value of the global at creation.
G = "old"
local h = function() return %G end
G = "new"
print(h(), G)

-- A loop creates fresh closures, each with its own value.
local fs = {}
for i = 1, 3 do
  fs[i] = function() return %i * 10 end
end
print(fs[1](), fs[2](), fs[3]())

-- A method with an upvalue.
obj = {base = 5}
local step = 2
function obj:inc(n) return self.base + n * %step end
step = 1000
print(obj:inc(3))
