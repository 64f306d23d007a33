-- Orders of one shop, for the case-file tests of ClientDb.
--<SQL Name="listOrders">
--  <Case Name="all shops">
--    <Param shopid="12" minqty="#2"/>
--  </Case>
--  <Case Name="paid only">
--    <Param shopid="12" minqty="0"/>
--    <Define paid="true" big="false"/>
--  </Case>
--</SQL>
select id, shopid, qty from orders
where shopid = @shopid
--#ifdef paid
  and paid = 1
--#endif
-- a note that must not swallow the next line
  and qty >= @minqty
order by id
--  <SQL   Name = "countOrders" >
-- <Case Name="one"><Param shopid="#12"/></Case>
--  </SQL >
select count(*) as n from orders where shopid = @shopid
--<SQL Name="sorted">
--<Case/>
--</SQL>
select id, @orderx as x from orders order by @order
--<SQL Name="broken">
--<Case Name="x">
--</SQL>
select 1 as n
