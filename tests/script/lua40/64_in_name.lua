-- `in' is an ordinary name outside the table loop
local in = 3
local t = {in = 4}
t.in = t.in + in
function t.get(self) return self.in end
print(in, t.in, t:get())
for k, v in {x = 1} do print(k, v) end
